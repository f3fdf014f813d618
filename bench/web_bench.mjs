// Benchmarks of the web page in headless chromium, served from 127.0.0.1:
//   size      all the page's files gzipped (what a browser transfers)
//   start     navigation until the title is drawn and the line editor waits,
//             against the same page over an empty WebAssembly module
//   key       a keydown until the canvas update that shows its character
//   idle      timer and animation-frame callbacks at the title in 5 s
//   report    Progress over a record of 10,000 runs, against reading the
//             same records from the browser's storage alone
// Each figure is printed beside its goal. Run by ./benchmarks after it has
// built the page: node bench/web_bench.mjs PAGE_DIR [size] [start] [key] [idle] [report]
import { readdir, readFile } from 'node:fs/promises';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { launch } from '../tests/web/lib/browser.js';
import { serve } from '../scripts/web_server.mjs';

const [pageDir, ...wanted] = process.argv.slice(2);
const names = wanted.length ? wanted : ['size', 'start', 'key', 'idle', 'report'];
let missed = false;
const report = (name, value, goal, met) => {
  if (!met) missed = true;
  console.log(`${name.padEnd(34)} ${value.padEnd(34)} goal ${goal}${met ? '' : '  MISSED'}`);
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The progress report's module, fetched when the report is first shown (or
// by the offline copy once the title is up), not before the drill starts.
const kAfterTitle = new Set(['letrdril-report.js', 'letrdril-report.wasm']);

async function size() {
  const sums = { drill: [0, 0], later: [0, 0] };
  const parts = [];
  for (const name of (await readdir(pageDir)).sort()) {
    const bytes = await readFile(join(pageDir, name));
    const gz = gzipSync(bytes, { level: 9 }).length;
    const sum = sums[kAfterTitle.has(name) ? 'later' : 'drill'];
    sum[0] += bytes.length;
    sum[1] += gz;
    parts.push(`${name} ${(gz / 1024).toFixed(1)}`);
  }
  const kb = ([raw, packed]) => `${(packed / 1024).toFixed(1)} KB (raw ${(raw / 1024).toFixed(1)} KB)`;
  report('transfer size (gzip -9, the drill)', kb(sums.drill), '< 64 KB', sums.drill[1] < 64 * 1024);
  report('  the report, on first use', kb(sums.later), '', true);
  console.log(`  ${parts.join(', ')}`);
}

// The page's module replaced by one that fetches and starts an empty
// WebAssembly module, as the real one does its own, and gives the page the
// functions it calls.
const kEmptyWasm = Buffer.from([0, 97, 115, 109, 1, 0, 0, 0]);
const kEmptyModule = `export default async function (module) {
  await WebAssembly.instantiateStreaming(fetch('empty.wasm'), {});
  module.HEAPU8 = new Uint8Array(65536);
  for (const name of ['key_code', 'key_text', 'key_down', 'text', 'refresh', 'pixels', 'cells', 'cursor'])
    module['_letrdril_web_' + name] = () => 0;
  return module;
}`;

async function start(browser) {
  const server = await serve(pageDir);
  const empty = await serve(pageDir, {
    overrides: new Map([
      ['/letrdril.js', { type: 'text/javascript', body: kEmptyModule }],
      ['/letrdril.wasm', { type: 'application/wasm', body: kEmptyWasm }],
      ['/empty.wasm', { type: 'application/wasm', body: kEmptyWasm }],
    ]),
  });
  const times = { page: [], empty: [] };
  try {
    for (let round = 0; round < 12; round += 1) {
      for (const [kind, url] of [['page', server.url], ['empty', empty.url]]) {
        const context = await browser.newContext();
        const page = await context.newPage();
        await page.goto(url);
        await page.waitForFunction(() => window.letrdril && window.letrdril.readyAt() !== null);
        const at = await page.evaluate(() => {
          const waiting = window.letrdril.frames().some((f) => f.cursor.visible && f.cursor.row === 12 &&
                                                           f.rows[11].includes('Enter your Name:'));
          return window.letrdril.shown() === 0 || waiting ? window.letrdril.readyAt() : -1;
        });
        if (at < 0) throw new Error('the page was ready before the title waited');
        if (round > 1) times[kind].push(at);  // the first rounds warm the browser
        await context.close();
      }
    }
  } finally {
    await server.close();
    await empty.close();
  }
  const ratio = median(times.page) / median(times.empty);
  report('navigation to the title waiting', `${median(times.page).toFixed(1)} ms (empty module ${median(times.empty).toFixed(1)} ms)`,
         '', true);
  report('  as a ratio', `${ratio.toFixed(2)}x (median of ${times.page.length})`, '<= 1.5x', ratio <= 1.5);
}

async function key(browser) {
  const server = await serve(pageDir);
  const page = await browser.newPage();
  try {
    // Before the page's own handlers: the keydown's time, and the screens
    // shown until then.
    await page.addInitScript(() => {
      window.benchKeys = [];
      window.addEventListener('keydown', (event) => {
        if (event.key.length === 1) window.benchKeys.push({ at: performance.now(), created: event.timeStamp, since: window.letrdril.shown() });
      }, true);
    });
    await page.goto(server.url);
    await page.waitForFunction(() => window.letrdril && window.letrdril.readyAt() !== null);
    await page.evaluate(() => {
      window.benchTicks = [];
      const tick = () => { window.benchTicks.push(performance.now()); requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    const keys = 200;
    const results = [];
    for (let i = 0; i < keys; i += 1) {
      if (i % 25 === 0 && i > 0) await page.keyboard.press('Escape');
      await page.keyboard.press(String.fromCharCode(97 + (i % 26)));
      await page.waitForFunction((n) => {
        const pressed = window.benchKeys[n];
        return pressed && window.letrdril.frames(pressed.since).length > 0;
      }, i);
      // The update that shows the key is the first screen after it; it is in
      // the keydown's animation frame when no frame began between the two.
      results.push(await page.evaluate((n) => {
        const pressed = window.benchKeys[n];
        const shown = window.letrdril.frames(pressed.since)[0].time;
        const frameBetween = window.benchTicks.some((t) => t > pressed.at && t < shown);
        return { latency: shown - pressed.at, sameFrame: !frameBetween, queued: pressed.at - pressed.created };
      }, i));
    }
    const latencies = results.map((r) => r.latency);
    const within = results.filter((r) => r.sameFrame).length;
    const queued = results.map((r) => r.queued);
    report('key to canvas', `median ${median(latencies).toFixed(2)} ms, worst ${Math.max(...latencies).toFixed(2)} ms`,
           '', true);
    console.log(`  (from the keydown's dispatch; the browser held the events ${median(queued).toFixed(2)} ms` +
                ` median, ${Math.max(...queued).toFixed(2)} ms worst, before it)`);
    report("  drawn in the keydown's frame", `${within} of ${results.length} keys`, 'all', within === results.length);
  } finally {
    await page.close();
    await server.close();
  }
}

async function idle(browser) {
  const server = await serve(pageDir);
  const page = await browser.newPage();
  try {
    // Count every timer and animation-frame callback the page runs.
    await page.addInitScript(() => {
      window.benchCallbacks = 0;
      const wrap = (name) => {
        const original = window[name].bind(window);
        window[name] = (callback, ...rest) => original((...args) => {
          window.benchCallbacks += 1;
          return callback(...args);
        }, ...rest);
      };
      ['setTimeout', 'setInterval', 'requestAnimationFrame'].forEach(wrap);
    });
    await page.goto(server.url);
    await page.waitForFunction(() => window.letrdril && window.letrdril.readyAt() !== null);
    await page.waitForTimeout(500);
    const before = await page.evaluate(() => [window.benchCallbacks, window.letrdril.wakeUps(), performance.now()]);
    await page.waitForTimeout(5000);
    const after = await page.evaluate(() => [window.benchCallbacks, window.letrdril.wakeUps(), performance.now()]);
    const callbacks = after[0] - before[0];
    const blink = after[1] - before[1];
    const seconds = (after[2] - before[2]) / 1000;
    // The cursor blinks at the input: 70 frames a second, 8 frames a phase.
    const expected = Math.round(seconds * 70 / 8);
    report('idle at the title, 5 s', `${callbacks} callbacks: ${blink} cursor blink changes (${expected} due)`, '', true);
    report('  other callbacks', `${callbacks - blink}`, '0', callbacks - blink === 0);
  } finally {
    await page.close();
    await server.close();
  }
}

// A record of 10,000 runs of one player, every letter answered, written
// straight into the page's store; then the Progress button, timed from the
// click to the list of players on the canvas (read from the store, handed
// to the report's module, drawn), the second and later times (the first
// also fetches the module). The floor: the same records read from the
// store alone, by the browser's getAll in the same page.
const kRuns = 10_000;

async function progressReport(browser) {
  const server = await serve(pageDir);
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running');
    await page.evaluate(async (runs) => {
      const { openDatabase } = await import('./progress-store.js');
      const db = await openDatabase();
      const t = db.transaction(['runs'], 'readwrite');
      for (let id = 1; id <= runs; id += 1) {
        const letters = new Float64Array(26 * 4);
        for (let letter = 0; letter < 26; letter += 1) {
          letters.set([letter, (id + letter) % 4, (id + letter) % 4 === 3 ? 1 : 0, 1.5], letter * 4);
        }
        t.objectStore('runs').add({ id, name: 'Kim', codes: new Uint8Array([75, 105, 109]),
                                    started: 1796083200 + id * 600, frontEnd: 'page', version: '1.0.0',
                                    ended: 'finished', letters });
      }
      await new Promise((resolve, reject) => { t.oncomplete = resolve; t.onerror = () => reject(t.error); });
      db.close();
    }, kRuns);
    const open = async () => page.evaluate(async () => {
      const since = window.letrdril.shown();
      const start = performance.now();
      document.getElementById('progress').click();
      await new Promise((resolve) => {
        const look = () => (window.letrdril.shown() > since && window.letrdrilProgress.shown()
          ? resolve() : setTimeout(look, 0));
        look();
      });
      const elapsed = performance.now() - start;
      document.getElementById('progress').click();  // and leave it again
      return elapsed;
    });
    const read = async () => page.evaluate(async () => {
      const { openDatabase } = await import('./progress-store.js');
      const db = await openDatabase();
      const start = performance.now();
      const t = db.transaction(['runs'], 'readonly');
      await new Promise((resolve) => { t.objectStore('runs').getAll().onsuccess = resolve; });
      const elapsed = performance.now() - start;
      db.close();
      return elapsed;
    });
    await open();  // fetches and starts the report's module
    const times = { report: [], read: [] };
    for (let round = 0; round < 5; round += 1) {
      times.report.push(await open());
      times.read.push(await read());
    }
    const ratio = median(times.report) / median(times.read);
    report(`Progress over ${kRuns} runs`, `${median(times.report).toFixed(0)} ms (reading them alone ${median(times.read).toFixed(0)} ms)`,
           '', true);
    report('  as a ratio', `${ratio.toFixed(2)}x (median of ${times.report.length})`, '<= 2x', ratio <= 2);
  } finally {
    await context.close();
    await server.close();
  }
}

const browser = await launch();
try {
  for (const name of names) {
    if (name === 'size') await size();
    else if (name === 'start') await start(browser);
    else if (name === 'key') await key(browser);
    else if (name === 'idle') await idle(browser);
    else if (name === 'report') await progressReport(browser);
    else throw new Error(`no benchmark ${name}`);
  }
} finally {
  await browser.close();
}
process.exit(missed ? 1 : 0);
