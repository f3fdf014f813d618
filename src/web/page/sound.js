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

export class Speaker {
  constructor(base) {
    this.base = base;
    this.context = null;
    this.node = null;
    this.failed = false;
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
      })
      .catch(() => { this.failed = true; });
  }

  // 'off' until the first gesture, then 'starting', 'running' or 'failed'.
  get state() {
    if (this.failed) return 'failed';
    if (!this.context) return 'off';
    return this.node ? 'running' : 'starting';
  }

  tone(frequency, start, end) {
    if (this.node) this.node.port.postMessage({ frequency, start, end });
  }

  silence() {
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
