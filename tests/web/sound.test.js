// The tone worklet in an OfflineAudioContext: the sweep's 27 tones as the
// console hands them over (instants of the 1193180 Hz timer, back to back),
// rendered at the context's own rate. Every tone must last its exact number
// of samples, the tones must join without a gap, and the square wave must
// run on in phase from tone to tone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageModules } from './lib/page.js';
import { servePage } from './lib/served.js';
import { kFrequencies, kPeriodCycles, kPeriods, kTimerHz } from './lib/sweep.js';

const served = servePage({ overrides: pageModules('sound.js', 'buffer-tones.js') });

// The sweep's tones as the console hands them over, from any instant of its clock.
function sweepTones(origin) {
  const tones = [];
  let at = origin;
  kFrequencies.forEach((frequency, i) => {
    const end = at + kPeriods[i] * kPeriodCycles;
    tones.push({ frequency, start: at, end });
    at = end;
  });
  return tones;
}

// The rendered sweep, from its first sample at `first`: every tone its exact
// number of samples, no gap, the square wave in phase from tone to tone.
function checkSweep(samples, tones, rate, first) {
  const origin = tones[0].start;
  const sampleAt = (cycles) => first + Math.floor((cycles - origin) * rate / kTimerHz);
  const bounds = tones.map((tone) => [sampleAt(tone.start), sampleAt(tone.end)]);
  const total = bounds.at(-1)[1];
  assert.ok(samples.slice(0, first).every((s) => s === 0), 'silence before the first tone');
  const silentInside = samples.slice(first, total).findIndex((s) => s === 0);
  assert.equal(silentInside, -1, `a silent sample inside the sweep at ${first + silentInside}`);
  assert.ok(samples.slice(total).every((s) => s === 0), 'silence after the last tone');

  // The square wave sample by sample: high for the first half of each
  // cycle of the frequency the timer makes, the phase going on across tones.
  let phase = 0;
  tones.forEach((tone, i) => {
    const step = kTimerHz / Math.floor(kTimerHz / tone.frequency) / rate;
    let flips = 0;
    for (let s = bounds[i][0]; s < bounds[i][1]; s += 1) {
      const high = phase < 0.5;
      assert.equal(samples[s] > 0, high, `tone ${i + 1} (${tone.frequency} Hz), sample ${s}`);
      if (s > bounds[i][0] && (samples[s] > 0) !== (samples[s - 1] > 0)) flips += 1;
      phase += step;
      if (phase >= 1) phase -= 1;
    }
    const length = bounds[i][1] - bounds[i][0];
    const expected = kPeriods[i] * kPeriodCycles * rate / kTimerHz;
    assert.ok(Math.abs(length - expected) < 1, `tone ${i + 1} lasts ${length} samples`);
    assert.ok(Math.abs(flips - 2 * tone.frequency * length / rate) <= 2, `tone ${i + 1}: ${flips} flips`);
  });
}

// Through the worklet, and through buffers on the page's thread (a page over
// plain http has no worklet): the same samples, the tones handed over one
// by one as the console gives them. A tone that comes late on the console's
// clock (the page held up 30 ms) while the one before still sounds follows
// it at once: the same sweep.
const kLateCycles = Math.round(0.03 * kTimerHz);
const kCases = [
  { rate: 48000, late: 0 }, { rate: 44100, late: 0 }, { rate: 48000, late: kLateCycles },
];
for (const path of ['worklet', 'buffers']) {
  for (const { rate, late } of kCases) {
    const lateWords = late ? ', the second tone handed over late' : '';
    test(`the sweep through the ${path} at ${rate} Hz${lateWords}: exact lengths, no gap, phase carried`, async () => {
      const tones = sweepTones(123_456_789);
      const handed = tones.map((tone, i) => (i === 0 ? tone : { ...tone, start: tone.start + late, end: tone.end + late }));
      const page = await served.browser.newPage();
      await page.goto(served.server.url + 'index.html');
      const samples = await page.evaluate(async ({ path, rate, handed }) => {
        const { loadToneRenderer, createToneNode } = await import('./sound.js');
        const { BufferTones } = await import('./buffer-tones.js');
        const base = new URL('.', location.href);
        const context = new OfflineAudioContext(1, rate * 2, rate);
        const module = await loadToneRenderer(base);
        if (path === 'worklet') {
          const node = await createToneNode(context, base, module, handed);
          node.connect(context.destination);
        } else {
          const buffers = new BufferTones(context, module);
          for (const tone of handed) buffers.add(tone);
        }
        const rendered = await context.startRendering();
        return Array.from(rendered.getChannelData(0));
      }, { path, rate, handed });
      await page.close();
      // A run starts a little ahead of the context's clock.
      checkSweep(samples, tones, rate, Math.ceil(0.04 * rate));
    });
  }
}

test('tones that come before the worklet runs wait for it: the first sweep is whole', async () => {
  const page = await served.browser.newPage();
  // The audio's state when the first tone is handed to the worklet: the
  // context running, and its clock gone on (a block rendered).
  await page.addInitScript(() => {
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
      constructor(...args) {
        super(...args);
        const post = this.port.postMessage.bind(this.port);
        this.port.postMessage = (message) => {
          if (message.frequency && !window.firstTone)
            window.firstTone = { state: this.context.state, time: this.context.currentTime };
          post(message);
        };
      }
    };
  });
  await page.goto(served.server.url);
  await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running');
  assert.equal(await page.evaluate(() => window.letrdril.sound()), 'off');
  // The first keys of the page, typed ahead: the wrong answer's sweep
  // begins while the audio is still starting.
  await page.keyboard.type('a\rx\r');
  // The sweep is over once the letter is asked again after WRONG.
  await page.waitForFunction(() => window.letrdril.words().endsWith('WRONG'), null, { timeout: 60_000 });
  await page.waitForFunction(() => window.letrdril.words() === 'Letter A', null, { timeout: 60_000 });
  assert.equal(await page.evaluate(() => window.letrdril.tones()), 27);
  assert.equal(await page.evaluate(() => window.letrdril.sound()), 'running');
  const first = await page.evaluate(() => window.firstTone);
  assert.equal(first.state, 'running');
  assert.ok(first.time > 0, `the first tone came at ${first.time} s of the audio's clock`);
  await page.close();
});
