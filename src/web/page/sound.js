// The page's speaker: an AudioContext with the tone worklet, made (or
// resumed) on the first key or click, as browsers allow sound only after a
// gesture; where the page has no worklet (plain http), the same tones through
// buffers on the page's own thread. Switched off, or without audio, or when
// anything here fails, the drill keeps the same timing in silence: the
// console's clock, not the audio, paces it.
import { BufferTones, kLeadSeconds } from './buffer-tones.js';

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
    processorOptions: { module, tones, lead: kLeadSeconds },
  });
}

// Tones held while the worklet starts: far more than the sweep's 27.
const kHeldTones = 256;

// Resolves once the context runs: a tone handed over while the output is
// still starting would lose its beginning.
function contextRunning(context) {
  return new Promise((resolve) => {
    const check = () => {
      if (context.state !== 'running') return;
      context.removeEventListener('statechange', check);
      resolve();
    };
    context.addEventListener('statechange', check);
    check();
  });
}

// Resolves once the worklet has rendered its first block: the audio is then
// really going, and the sweep's first tone plays whole.
function firstBlock(node) {
  return new Promise((resolve) => {
    node.port.onmessage = (event) => {
      if (event.data && event.data.rendered) resolve();
    };
  });
}

// Why a failure left the page without sound, in words for its status line.
function reasonOf(error) {
  return (error && error.message) || String(error);
}

export class Speaker {
  constructor(base, onFailure = () => {}) {
    this.base = base;
    this.onFailure = onFailure;  // told once, with the reason, when there is no sound
    this.muted = false;          // switched off: tones and the bell go nowhere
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
    } catch (error) {
      this.fail(`this browser gives the page no audio (${reasonOf(error)})`);
      return;
    }
    loadToneRenderer(this.base)
      .then(async (module) => {
        // The worklet where the page has one; otherwise buffers, sample for sample.
        if (!this.context.audioWorklet) return this.bufferTones(module);
        let node;
        try {
          node = await createToneNode(this.context, this.base, module);
          node.connect(this.context.destination);
        } catch {
          return this.bufferTones(module);
        }
        await Promise.all([contextRunning(this.context), firstBlock(node)]);
        return node;
      })
      .then((node) => {
        this.node = node;
        // The tones that came meanwhile, in order, before any later one.
        const held = this.held;
        this.held = [];
        for (const tone of held) this.tone(tone.frequency, tone.start, tone.end);
      })
      .catch((error) => this.fail(`the tones could not be made (${reasonOf(error)})`));
  }

  // The tones as buffers, behind the same two calls as the worklet's port.
  async bufferTones(module) {
    const tones = new BufferTones(this.context, module);
    const node = { port: { postMessage: (message) => (message.silence ? tones.silence() : tones.add(message)) } };
    await contextRunning(this.context);
    return node;
  }

  fail(reason) {
    this.failed = true;
    this.held = [];
    this.onFailure(reason);
  }

  // Off: what sounds now stops, and nothing sounds until it is on again.
  setMuted(muted) {
    this.muted = muted;
    if (muted) this.silence();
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
    if (this.muted) return;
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
    if (this.muted || !this.context || this.context.state !== 'running') return;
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
