// The sweep as heard: each engine plays into a sound server of the test's
// own (a null sink, no sound card), whose monitor is recorded, and the
// lengths of the 27 tones are read from the recording. On a fresh page, in a
// fresh browser, the name is left empty and so is the answer (WRONG, the
// sweep), the two Enters at once or 150 ms apart: the first tone, which
// comes while the audio is still starting, must be heard whole, and every
// other as long as the console plays it, with no gap. Beside it, the floor:
// a bare page whose key plays a plain OscillatorNode as long as the first
// tone. The table (engine, what was played, the lengths heard) is printed as
// the test's diagnostics; an engine that cannot be heard here says why.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { kEngines, until } from './lib/engines.js';
import { soundSpan, timerFrequency, toneLengths } from './lib/heard.js';
import { kPageDir } from './lib/served.js';
import { kHeardRate, startSoundServer } from './lib/sound-server.js';
import { kFrequencies, kLengthsMs } from './lib/sweep.js';
import { serve } from '../../scripts/web_server.mjs';

const kWholeFirstMs = 45;     // the first tone, 48.1 ms, less the edges' grid
const kToleranceMs = 1;       // every other tone against its length
const kLongestQuiet = 4;      // samples between two loud ones inside a tone
const kAfterMs = 600;         // recorded after the sweep has ended
// A break in the sound is the engine's output running dry on a loaded
// machine (the sound server's quantum of silence, 5.3 ms, in every engine):
// that take is taken again, at most this many times in all. A break where
// the page hands one tone over to the next may also be the page's own: it
// is taken again once, and a break at the same place again fails.
const kTakes = 5;
const kEndsMs = kLengthsMs.map((_, i) => kLengthsMs.slice(0, i + 1).reduce((a, b) => a + b, 0));
const kNearMs = 3 * kToleranceMs;
const insideTone = (atMs) => atMs > kNearMs && kEndsMs.every((endMs) => Math.abs(atMs - endMs) > kNearMs);

// The floor: a key plays a plain square OscillatorNode of the first tone's
// frequency and length, in a context made by that key.
const kBarePage = `<!doctype html><html><head><meta charset="utf-8"><title>bare tone</title></head>
<body><script>
addEventListener('keydown', () => {
  if (window.bareTone) return;
  const context = new AudioContext();
  const tone = new OscillatorNode(context, { type: 'square', frequency: ${timerFrequency(kFrequencies[0])} });
  const gain = new GainNode(context, { gain: 0.25 });
  tone.connect(gain).connect(context.destination);
  window.bareTone = 'playing';
  tone.onended = () => { window.bareTone = 'ended'; };
  tone.start();
  tone.stop(context.currentTime + ${kLengthsMs[0] / 1000});
});
</script></body></html>`;

// A synthetic recording of the sweep as the worklet renders it, less the
// first `cutMs`, with a second of silence either side.
function sweepSamples(cutMs) {
  const samples = new Int16Array(kHeardRate * 4);
  const lead = kHeardRate;
  let phase = 0;
  let at = 0;
  kFrequencies.forEach((frequency, i) => {
    const [begin, end] = [at, at + kLengthsMs[i]].map((ms) => Math.floor(ms * kHeardRate / 1000));
    for (let s = begin; s < end; s += 1) {
      if (s * 1000 >= cutMs * kHeardRate) samples[lead + s] = phase < 0.5 ? 8192 : -8192;
      phase = (phase + timerFrequency(frequency) / kHeardRate) % 1;
    }
    at += kLengthsMs[i];
  });
  return samples;
}

test('the tones of a recording: a whole sweep, one cut at its start, one that loses a tone', () => {
  const cases = [
    { cutMs: 0, first: kLengthsMs[0], second: kLengthsMs[1] },
    { cutMs: 25.4, first: kLengthsMs[0] - 25.4, second: kLengthsMs[1] },
    { cutMs: 60, first: 0, second: kLengthsMs[0] + kLengthsMs[1] - 60 },
  ];
  for (const { cutMs, first, second } of cases) {
    const lengths = toneLengths(sweepSamples(cutMs), kHeardRate, kFrequencies);
    assert.ok(Math.abs(lengths[0] - first) < 0.2, `cut ${cutMs} ms: the first tone reads ${lengths[0]} ms`);
    assert.ok(Math.abs(lengths[1] - second) < 0.2, `cut ${cutMs} ms: the second tone reads ${lengths[1]} ms`);
    lengths.slice(2).forEach((length, i) =>
      assert.ok(Math.abs(length - kLengthsMs[i + 2]) < 0.2, `cut ${cutMs} ms: tone ${i + 3} reads ${length} ms`));
  }
});

const ms = (value) => `${value.toFixed(1)} ms`;

// Plays `play(page)` on a fresh page of a fresh browser of `engine` and
// records it; resolves to the samples heard.
async function hear(engine, sound, url, play) {
  const browser = await engine.start({ env: sound.env, sound: true });
  try {
    const page = await browser.open(url);
    const stop = await sound.record();
    let samples;
    try {
      await play(page);
      await new Promise((resolve) => setTimeout(resolve, kAfterMs));
    } finally {
      samples = await stop();
    }
    await page.close();
    return samples;
  } finally {
    await browser.close();
  }
}

// The bare page's tone: its length as heard.
async function bareTone(engine, sound, url) {
  const samples = await hear(engine, sound, url + 'bare-tone.html', async (page) => {
    await page.press('Enter');
    await until(page, () => window.bareTone === 'ended', undefined, 'the bare tone to end');
  });
  const span = soundSpan(samples);
  assert.ok(span, 'the bare page was not heard');
  return (span.last + 1 - span.first) * 1000 / kHeardRate;
}

// The drill's first sweep, the two Enters `gapMs` apart: the tones' lengths
// as heard, and what is wrong with them.
async function firstSweep(engine, sound, url, gapMs) {
  let keysApart = 0;
  const samples = await hear(engine, sound, url, async (page) => {
    await until(page, () => (window.letrdril && window.letrdril.state() === 'running' &&
                             window.letrdril.words().includes('Enter your Name')) || false,
                undefined, 'the name prompt');
    await page.evaluate(() => {
      window.keysAt = [];
      addEventListener('keydown', () => window.keysAt.push(performance.now()), true);
    });
    if (gapMs === 0) {
      await page.presses(['Enter', 'Enter']);
    } else {
      await page.press('Enter');
      await new Promise((resolve) => setTimeout(resolve, gapMs));
      await page.press('Enter');
    }
    await until(page, () => window.letrdril.words().endsWith('WRONG'), undefined, 'WRONG');
    await until(page, () => window.letrdril.words() === 'Letter A', undefined, 'the letter again');
    keysApart = await page.evaluate(() => window.keysAt[1] - window.keysAt[0]);
  });
  const span = soundSpan(samples);
  assert.ok(span, 'the sweep was not heard');
  const faults = [];
  if (span.last + kHeardRate * kAfterMs / 2000 > samples.length) faults.push('the recording ends inside the sweep');
  if (span.longestQuiet > kLongestQuiet) {
    // The tones are read from a sweep without a break only.
    const atMs = (span.quietAt - span.first) * 1000 / kHeardRate;
    faults.push(`a gap of ${ms(span.longestQuiet * 1000 / kHeardRate)} ${ms(atMs)} into the sweep`);
    return { keysApart, lengths: null, faults, gapAtMs: faults.length === 1 ? atMs : null };
  }
  const lengths = toneLengths(samples, kHeardRate, kFrequencies);
  if (lengths[0] < kWholeFirstMs) faults.push(`the first tone is ${ms(lengths[0])}`);
  lengths.forEach((length, i) => {
    if (i > 0 && Math.abs(length - kLengthsMs[i]) > kToleranceMs) {
      faults.push(`tone ${i + 1} is ${ms(length)}, not ${ms(kLengthsMs[i])}`);
    }
  });
  return { keysApart, lengths, faults };
}

test('the first sweep as heard in every engine, beside a bare OscillatorNode', async (t) => {
  assert.ok(kPageDir, 'LETRDRIL_PAGE_DIR names the built page folder');
  const server = await serve(kPageDir, {
    overrides: new Map([['/bare-tone.html', { type: 'text/html; charset=utf-8', body: kBarePage }]]),
  });
  const table = [];
  const failures = [];
  try {
    for (const engine of kEngines) {
      const sound = await startSoundServer();
      try {
        const bare = await bareTone(engine, sound, server.url);
        table.push([engine.name, 'bare OscillatorNode', `${ms(bare)} (the tone is ${ms(kLengthsMs[0])})`]);
        for (const gapMs of [0, 150]) {
          const handovers = [];  // where a break between two tones was heard
          for (let take = 1; ; take += 1) {
            const { keysApart, lengths, faults, gapAtMs = null } = await firstSweep(engine, sound, server.url, gapMs);
            const what = `sweep, Enters ${ms(keysApart)} apart`;
            const broken = gapAtMs !== null;  // a break, and nothing else wrong
            const inside = broken && insideTone(gapAtMs);
            const again = broken && !inside && handovers.some((atMs) => Math.abs(atMs - gapAtMs) <= kNearMs);
            if (broken && !again && take < kTakes) {
              if (!inside) handovers.push(gapAtMs);
              table.push([engine.name, what, `taken again: ${faults[0]}, ${inside ? 'inside a tone (the output ran dry)'
                : 'where two tones meet, first there (a break there again is the page\'s)'}`]);
              continue;
            }
            const others = lengths && Math.max(...lengths.slice(1).map((length, i) => Math.abs(length - kLengthsMs[i + 1])));
            const heard = lengths ? `first ${ms(lengths[0])}, the others within ${others.toFixed(2)} ms of theirs`
                                  : 'the tones not read';
            table.push([engine.name, what, heard + (faults.length ? `: FAILED: ${faults.join('; ')}` : '')]);
            if (faults.length) failures.push(`${engine.name}, Enters ${gapMs} ms apart: ${faults.join('; ')}`);
            break;
          }
        }
      } catch (error) {
        table.push([engine.name, 'not heard', `FAILED: ${error.message.split('\n')[0]}`]);
        failures.push(`${engine.name}: ${error.stack}`);
      } finally {
        await sound.stop();
      }
    }
  } finally {
    await server.close();
  }
  for (const [engine, what, heard] of table) t.diagnostic(`${engine.padEnd(12)} | ${what.padEnd(28)} | ${heard}`);
  assert.deepEqual(failures, []);
});
