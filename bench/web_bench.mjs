// Benchmarks of the web page in headless chromium, served from 127.0.0.1,
// each figure beside a floor measured in the same run:
//   size      all the page's files gzipped: what a browser transfers at the
//             first visit, the offline copy's files (every file) included
//   start     navigation until the title is drawn and the line editor waits,
//             against a bare page that instantiates a trivial WebAssembly
//             module and draws one canvas frame
//   key       a keydown until the canvas update that shows its character, on
//             three screens, against a bare page that draws one cell on its
//             own canvas of the same size
//   idle      main-thread task time at the title in 10 s, against the bare
//             page with one cell blinking as the cursor does (and, beside
//             it, the bare page); the largest canvas update against the
//             cursor's cell
//   report    Progress over a record of 10,000 runs, against reading the
//             same records from the browser's storage alone
// Run by ./benchmarks after it has built the page:
//   node bench/web_bench.mjs PAGE_DIR [size] [start] [key] [idle] [report]
import { readdir, readFile } from 'node:fs/promises';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { launch } from '../tests/web/lib/browser.js';
import { serve } from '../scripts/web_server.mjs';
import { pageModules } from '../tests/web/lib/page.js';

const [pageDir, ...wanted] = process.argv.slice(2);
const names = wanted.length ? wanted : ['size', 'start', 'key', 'idle', 'report'];
let missed = false;
const report = (name, value, goal, met) => {
  if (!met) missed = true;
  console.log(`${name.padEnd(36)} ${value.padEnd(52)} goal ${goal}${met ? '' : '  MISSED'}`);
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function size() {
  let raw = 0;
  let packed = 0;
  const parts = [];
  for (const name of (await readdir(pageDir)).sort()) {
    const bytes = await readFile(join(pageDir, name));
    const gz = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    packed += gz;
    parts.push(`${name} ${(gz / 1024).toFixed(1)}`);
  }
  report('transfer size (gzip -9, every file)', `${(packed / 1024).toFixed(1)} KB (raw ${(raw / 1024).toFixed(1)} KB)`,
         '< 68 KB', packed < 68 * 1024);
  console.log(`  ${parts.join(', ')}`);
}

// The floor: a bare page that instantiates a trivial WebAssembly module and
// draws one frame on a canvas (of the size the drill's canvas would have), and
// on a key draws one cell there. Served by the same server as the page.
const kEmptyWasm = Buffer.from([0, 97, 115, 109, 1, 0, 0, 0]);
const kBareHtml = `<!doctype html><html><head><meta charset="utf-8"><title>bare</title>
<script type="module" src="bare.js"></script></head><body style="margin:0;background:#000">
<canvas id="c" width="720" height="400"></canvas></body></html>`;
const kBareScript = `await WebAssembly.instantiateStreaming(fetch('empty.wasm'), {});
const canvas = document.getElementById('c');
const ratio = devicePixelRatio;
canvas.width = Math.floor(innerWidth * ratio);
canvas.height = Math.floor(canvas.width * 3 / 4);
canvas.style.width = (canvas.width / ratio) + 'px';
const context = canvas.getContext('2d', { alpha: false });
context.fillStyle = '#aaaaaa';
context.fillRect(0, 0, canvas.width, canvas.height);
const cellX = canvas.width / 80, cellY = canvas.height / 25;
let column = 0;
window.bare = { readyAt: performance.now(), shown: [] };
window.addEventListener('keydown', () => {
  context.fillStyle = column % 2 ? '#ff5555' : '#0000aa';
  context.fillRect(Math.floor(column * cellX), Math.floor(12 * cellY), Math.ceil(cellX), Math.ceil(cellY));
  column = (column + 1) % 80;
  window.bare.shown.push(performance.now());
});`;
// The bare page with one cell-sized element blinking as the drill's cursor
// does (a CSS animation, 8 frames at 70 Hz a phase): what the browser itself
// spends on a blink, whoever blinks.
const kBlinkHtml = `<!doctype html><html><head><meta charset="utf-8"><title>blink</title>
<style>@keyframes b { 0% { opacity: 1; } 50% { opacity: 0; } }
#b { position: absolute; left: 90px; top: 200px; width: 9px; height: 2px; background: #aaa;
     animation: b 228.571ms step-end infinite; }</style>
<script type="module" src="bare.js"></script></head><body style="margin:0;background:#000">
<canvas id="c" width="720" height="400"></canvas><div id="b"></div></body></html>`;
const kBare = new Map([
  ['/bare.html', { type: 'text/html; charset=utf-8', body: kBareHtml }],
  ['/blink.html', { type: 'text/html; charset=utf-8', body: kBlinkHtml }],
  ['/bare.js', { type: 'text/javascript', body: kBareScript }],
  ['/empty.wasm', { type: 'application/wasm', body: kEmptyWasm }],
]);
const summary = (values) => `min ${Math.min(...values).toFixed(1)}, median ${median(values).toFixed(1)}, max ${Math.max(...values).toFixed(1)}`;

async function start(browser) {
  const server = await serve(pageDir, { overrides: kBare });
  const times = { page: [], bare: [] };
  const ratios = [];
  try {
    for (let round = 0; round < 14; round += 1) {
      const at = {};
      for (const kind of round % 2 ? ['bare', 'page'] : ['page', 'bare']) {
        const context = await browser.newContext();
        const page = await context.newPage();
        if (kind === 'page') {
          await page.goto(server.url);
          await page.waitForFunction(() => window.letrdril && window.letrdril.readyAt() !== null);
          at.page = await page.evaluate(() => {
            const waiting = window.letrdril.frames().some((f) => f.cursor.visible && f.cursor.row === 12 &&
                                                             f.rows[11].includes('Enter your Name:'));
            return waiting ? window.letrdril.readyAt() : -1;
          });
          if (at.page < 0) throw new Error('the page was ready before the title waited');
        } else {
          await page.goto(server.url + 'bare.html');
          await page.waitForFunction(() => window.bare);
          at.bare = await page.evaluate(() => window.bare.readyAt);
        }
        await context.close();
      }
      if (round > 1) {  // the first rounds warm the browser
        times.page.push(at.page);
        times.bare.push(at.bare);
        ratios.push(at.page / at.bare);
      }
    }
  } finally {
    await server.close();
  }
  const ratio = median(times.page) / median(times.bare);
  report('navigation to the title waiting', `page ${summary(times.page)} ms`, '', true);
  report('  floor: bare page, trivial wasm', `${summary(times.bare)} ms`, '', true);
  report('  as a ratio', `${ratio.toFixed(2)}x of medians (per round ${summary(ratios)})`, '<= 1.5x', ratio <= 1.5);
}

// Screens by their device pixels and ratio; the browser's viewport is the
// device size over the ratio.
const kScreens = [[1366, 768, 1], [1920, 1080, 2], [3840, 2160, 2]];

// Keydown (from a listener before the page's own) to the canvas update.
async function keyLatencies(browser, url, [width, height, ratio], bare) {
  const page = await browser.newPage({ viewport: { width: width / ratio, height: height / ratio }, deviceScaleFactor: ratio });
  try {
    await page.addInitScript(() => {
      window.benchKeys = [];
      window.addEventListener('keydown', (event) => {
        if (event.key.length !== 1) return;
        const since = window.letrdril ? window.letrdril.shown() : window.bare.shown.length;
        window.benchKeys.push({ at: performance.now(), since });
      }, true);
    });
    await page.goto(url);
    if (bare) await page.waitForFunction(() => window.bare);
    else await page.waitForFunction(() => window.letrdril && window.letrdril.readyAt() !== null);
    const latencies = [];
    for (let i = 0; i < 120; i += 1) {
      if (!bare && i % 25 === 0 && i > 0) await page.keyboard.press('Escape');
      await page.keyboard.press(String.fromCharCode(97 + (i % 26)));
      latencies.push(await page.evaluate(async (n) => {
        const pressed = window.benchKeys[n];
        for (;;) {
          const shown = window.letrdril ? window.letrdril.frames(pressed.since)[0]?.time : window.bare.shown[pressed.since];
          if (shown !== undefined) return shown - pressed.at;
          await new Promise((resolve) => setTimeout(resolve, 1));
        }
      }, i));
    }
    return latencies.slice(20);  // the first keys warm the page
  } finally {
    await page.close();
  }
}

async function key(browser) {
  const server = await serve(pageDir, { overrides: kBare });
  try {
    for (const screen of kScreens) {
      const name = `${screen[0]}x${screen[1]}@${screen[2]}`;
      const page = await keyLatencies(browser, server.url, screen, false);
      const bare = await keyLatencies(browser, server.url + 'bare.html', screen, true);
      const worst = Math.max(...page);
      report(`key to canvas, ${name}`, `median ${median(page).toFixed(2)} ms, worst ${worst.toFixed(2)} ms`,
             'median < 2 ms, worst < 8 ms', median(page) < 2 && worst < 8);
      report('  floor: bare page, one cell', `median ${median(bare).toFixed(2)} ms, worst ${Math.max(...bare).toFixed(2)} ms`, '', true);
    }
  } finally {
    await server.close();
  }
}

// Main-thread task time over `seconds` (the DevTools protocol's metrics).
async function taskTime(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await read();
  await page.waitForTimeout(seconds * 1000);
  return (await read() - before) * 1000;
}

async function idle(browser) {
  const server = await serve(pageDir, { overrides: kBare });
  const seconds = 10;
  try {
    const results = { page: [], bare: [], blink: [] };
    let draws = [];
    let blink = 0;
    // Four rounds in turn: a few tenths of a millisecond in 10 s is a large
    // part of the bare page's time, so two would leave the ratio to chance.
    for (let round = 0; round < 4; round += 1) {
      for (const kind of ['page', 'bare', 'blink']) {
        const page = await browser.newPage();
        if (kind === 'page') {
          await page.goto(server.url);
          await page.waitForFunction(() => window.letrdril && window.letrdril.readyAt() !== null);
        } else {
          await page.goto(server.url + `${kind}.html`);
          await page.waitForFunction(() => window.bare);
        }
        await page.waitForTimeout(1000);
        const since = kind === 'page' ? await page.evaluate(() => [window.letrdril.paints(), window.letrdril.wakeUps()]) : null;
        results[kind].push(await taskTime(page, seconds));
        if (kind === 'page') {
          const [newDraws, wakeUps] = await page.evaluate(([paints, wakeUps]) => {
            const count = window.letrdril.paints() - paints;
            return [count ? window.letrdril.draws().slice(-count) : [], window.letrdril.wakeUps() - wakeUps];
          }, since);
          draws = draws.concat(newDraws);
          blink += wakeUps;
        }
        await page.close();
      }
    }
    const page = median(results.page);
    const bare = median(results.bare);
    const blinking = median(results.blink);
    // The floor is the bare page with one blinking cell: a blinking cursor
    // costs the browser what it costs, whoever blinks it.
    report(`idle at the title, ${seconds} s`, `${results.page.map((t) => t.toFixed(1)).join(', ')} ms main-thread tasks`, '', true);
    report('  floor: bare page, one cell blinking', `${results.blink.map((t) => t.toFixed(1)).join(', ')} ms`, '', true);
    report('  as a ratio', `${(page / blinking).toFixed(2)}x`, '<= 1.1x', page <= 1.1 * blinking);
    report('  beside: bare page',
           `${results.bare.map((t) => t.toFixed(1)).join(', ')} ms (the page ${(page / bare).toFixed(2)}x of it; ` +
           `the blink alone ${(blinking / bare).toFixed(2)}x)`, '', true);
    const largest = draws.reduce((a, d) => Math.max(a, d[2] * d[3]), 0);
    const big = draws.find((d) => d[2] * d[3] === largest) || [0, 0, 0, 0];
    // The cursor blinks as a CSS animation (the compositor's), so the page
    // has no blink to draw: any update here is one the module asked for.
    report('  canvas updates', `${draws.length} (page wake-ups ${blink}), largest ${big[2]}x${big[3]} pixels`,
           "none larger than the cursor's cell (9x16)", largest <= 9 * 16);
  } finally {
    await server.close();
  }
}

// A record of 10,000 runs of one player, every letter answered, written
// straight into the page's store; then the Progress button, timed from the
// click to the list of players on the canvas (read from the store, handed
// to the report's code in the module, drawn), the second and later times
// (the first also grows the module's memory). The floor: the same records
// read from the store alone, by the browser's getAll in the same page.
const kRuns = 10_000;

async function progressReport(browser) {
  // The store's module beside the bundle, to write the record with.
  const server = await serve(pageDir, { overrides: pageModules('progress-store.js') });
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
