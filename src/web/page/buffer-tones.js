// The speaker's tones where the page has no audio worklet (served over plain
// http, a page has none): the same square wave, rendered by the same
// tone-render module on the page's own thread, into one buffer a tone,
// each started on the audio context's clock at its exact sample. Tones that
// meet on the console's clock meet on the same sample, so a sweep plays
// gapless, its phase carried from tone to tone, as the worklet plays it (and
// a tone that comes late while the one before still sounds follows it).
const kTimerHz = 1193180;
const kBlock = 1024;      // samples the module renders a call, at most
// A new run of tones starts this far ahead of the audio's clock (here and in
// the worklet): the console hands a tone over as little as one timer period
// before it starts, a wake-up may come 20 ms late, and the browser renders
// its audio some milliseconds ahead of what is heard; a tone that comes that
// late still joins the one before it.
export const kLeadSeconds = 0.04;

// The sample of a run at which an instant falls, counted from the run's start.
function sampleAt(cycles, rate) {
  const whole = Math.floor(cycles / kTimerHz);
  const rest = cycles - whole * kTimerHz;
  return whole * rate + Math.floor(rest * rate / kTimerHz);
}

export class BufferTones {
  constructor(context, module) {
    this.context = context;
    this.rate = context.sampleRate;
    this.render = new WebAssembly.Instance(module, {}).exports;
    this.render._initialize();
    this.render.tone_start(this.rate);
    this.runStart = 0;      // the sample (of the context's clock) where the run began
    this.runOrigin = null;  // the console's instant at that sample
    this.lastEnd = null;    // the instant the last tone ends
    this.sources = new Set();
  }

  add({ frequency, start, end }) {
    const now = Math.ceil(this.context.currentTime * this.rate);
    // A tone joins the last one sample for sample, unless that point has
    // already passed (the page was held up): then a new run starts. One that
    // comes later on the clock while the last one still sounds follows it at
    // once, as if it joined (the page was held up, not the speaker).
    const lastEndAt = this.lastEnd === null ? -1 : this.runStart + sampleAt(this.lastEnd - this.runOrigin, this.rate);
    if (this.lastEnd !== null && start > this.lastEnd && lastEndAt > now) {
      this.runOrigin += start - this.lastEnd;
    } else if (this.lastEnd === null || start !== this.lastEnd || lastEndAt < now) {
      this.runStart = now + Math.ceil(kLeadSeconds * this.rate);
      this.runOrigin = start;
    }
    const begin = this.runStart + sampleAt(start - this.runOrigin, this.rate);
    const until = this.runStart + sampleAt(end - this.runOrigin, this.rate);
    this.lastEnd = end;
    if (until <= begin) return;
    this.render.tone_add(frequency, begin, until);
    const buffer = new AudioBuffer({ length: until - begin, sampleRate: this.rate, numberOfChannels: 1 });
    const samples = buffer.getChannelData(0);
    for (let at = begin; at < until; at += kBlock) {
      const count = Math.min(kBlock, until - at);
      const address = this.render.tone_render(at, count);
      samples.set(new Float32Array(this.render.memory.buffer, address, count), at - begin);
    }
    const source = new AudioBufferSourceNode(this.context, { buffer });
    source.connect(this.context.destination);
    source.onended = () => this.sources.delete(source);
    this.sources.add(source);
    source.start(begin / this.rate);
  }

  silence() {
    for (const source of this.sources) {
      try {
        source.stop();
      } catch {
        // not started yet, or already stopped
      }
    }
    this.sources.clear();
    this.render.tone_silence();
    this.lastEnd = null;
  }
}
