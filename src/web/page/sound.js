// The page's speaker: an AudioContext with the tone worklet, made (or
// resumed) on the first key or click, as browsers allow sound only after a
// gesture. Without audio, or when anything here fails, the drill keeps the
// same timing in silence: the console's clock, not the audio, paces it.
export async function loadToneRenderer(base) {
  const response = await fetch(new URL('tone-render.wasm', base));
  return WebAssembly.compile(await response.arrayBuffer());
}

// A worklet node over `context` that plays the given tones (and any sent later).
export async function createToneNode(context, base, module, tones = []) {
  await context.audioWorklet.addModule(new URL('tone-worklet.js', base));
  return new AudioWorkletNode(context, 'letrdril-tones', {
    numberOfInputs: 0,
    outputChannelCount: [1],
    processorOptions: { module, tones },
  });
}

// Tones held while the worklet starts: far more than the sweep's 27.
const kHeldTones = 256;

export class Speaker {
  constructor(base) {
    this.base = base;
    this.context = null;
    this.node = null;
    this.failed = false;
    this.held = [];     // tones that came before the worklet ran, in order
    this.delivered = 0; // tones handed to the worklet, for the page's tools
  }

  // On a user gesture: start the audio, once; resume it if the browser stopped it.
  wake() {
    if (this.failed) return;
    if (this.context) {
      if (this.context.state === 'suspended') this.context.resume().catch(() => {});
      return;
    }
    try {
      this.context = new AudioContext({ latencyHint: 'interactive' });
    } catch {
      this.failed = true;
      return;
    }
    loadToneRenderer(this.base)
      .then((module) => createToneNode(this.context, this.base, module))
      .then((node) => {
        node.connect(this.context.destination);
        this.node = node;
        // The tones that came meanwhile, in order, before any later one.
        const held = this.held;
        this.held = [];
        for (const tone of held) this.tone(tone.frequency, tone.start, tone.end);
      })
      .catch(() => {
        this.failed = true;
        this.held = [];
      });
  }

  // 'off' until the first gesture, then 'starting', 'running' or 'failed'.
  get state() {
    if (this.failed) return 'failed';
    if (!this.context) return 'off';
    return this.node ? 'running' : 'starting';
  }

  // A tone before the worklet runs waits for it (the first key's tones come
  // before the audio has started), so a sweep is whole from its first tone.
  tone(frequency, start, end) {
    if (this.node) {
      this.node.port.postMessage({ frequency, start, end });
      this.delivered += 1;
    } else if (!this.failed && this.held.length < kHeldTones) {
      this.held.push({ frequency, start, end });
    }
  }

  silence() {
    this.held = [];
    if (this.node) this.node.port.postMessage({ silence: true });
  }

  // The console bell: a short square-wave beep.
  bell() {
    if (!this.context || this.context.state !== 'running') return;
    try {
      const beep = new OscillatorNode(this.context, { type: 'square', frequency: 800 });
      const gain = new GainNode(this.context, { gain: 0.15 });
      beep.connect(gain).connect(this.context.destination);
      beep.start();
      beep.stop(this.context.currentTime + 0.12);
    } catch {
      // no bell, no harm
    }
  }
}
