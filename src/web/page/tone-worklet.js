// The audio worklet that plays the speaker's tones: a queue of square-wave
// tones rendered back to back, counted in samples at the context's own rate,
// the phase carried from tone to tone (the rendering is the tone-render
// WebAssembly module, the same square-wave code as the native sound device).
//
// Tones come as the console's clock gives them, in cycles of the 1193180 Hz
// timer. A tone that starts where the one before ended joins it sample for
// sample, and so does one that starts later while the one before still
// sounds; any other starts a new run a little ahead of the next block.
const kTimerHz = 1193180;

// The sample of a run at which an instant falls, counted from the run's start.
function sampleAt(cycles, rate) {
  const whole = Math.floor(cycles / kTimerHz);
  const rest = cycles - whole * kTimerHz;
  return whole * rate + Math.floor(rest * rate / kTimerHz);
}

class ToneProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, tones, lead } = options.processorOptions;
    this.lead = Math.ceil((lead || 0) * sampleRate); // a new run starts this far ahead
    this.render = new WebAssembly.Instance(module, {}).exports;
    this.render._initialize();
    this.render.tone_start(sampleRate);
    this.position = 0;     // the sample number of the next block
    this.runStart = 0;     // the sample where the current run began
    this.runOrigin = null; // the clock instant at that sample
    this.lastEnd = null;   // the instant the last tone ends
    for (const tone of tones || []) this.add(tone);
    this.rendered = false; // says so to the page after its first block
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.silence) {
        this.render.tone_silence();
        this.lastEnd = null;
      } else {
        this.add(message);
      }
    };
  }

  add({ frequency, start, end }) {
    // A tone that joins the last one joins it sample for sample, unless the
    // sound has already played past that point (the page was held up). One
    // that comes later on the clock while the last one still sounds follows
    // it at once, as if it joined: the page was held up (while the audio
    // started, say), not the speaker, which never fell silent.
    const lastEndAt = this.lastEnd === null ? -1 : this.runStart + sampleAt(this.lastEnd - this.runOrigin, sampleRate);
    if (this.lastEnd !== null && start > this.lastEnd && lastEndAt > this.position) {
      this.runOrigin += start - this.lastEnd;
    } else if (this.lastEnd === null || start !== this.lastEnd || lastEndAt < this.position) {
      this.runStart = this.position + this.lead;
      this.runOrigin = start;
    }
    const begin = this.runStart + sampleAt(start - this.runOrigin, sampleRate);
    const until = this.runStart + sampleAt(end - this.runOrigin, sampleRate);
    this.render.tone_add(frequency, begin, until);
    this.lastEnd = end;
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const count = channels[0].length;
    const address = this.render.tone_render(this.position, count);
    const samples = new Float32Array(this.render.memory.buffer, address, count);
    for (const channel of channels) channel.set(samples);
    this.position += count;
    if (!this.rendered) {
      this.rendered = true;
      this.port.postMessage({ rendered: true });
    }
    return true;
  }
}

registerProcessor('letrdril-tones', ToneProcessor);
