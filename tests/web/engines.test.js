// The same cases in each browser engine, as a table: Chromium (playwright),
// Firefox ESR (puppeteer over WebDriver BiDi), WebKitGTK (selenium-webdriver
// through WebKitWebDriver, under an Xvfb of its own). Each engine drives the
// page through the tests' one set of adapters (lib/engines.js); a step an
// engine's driver cannot do is named in the table with its reason and what
// the case checks instead, never left out unsaid. The table is printed as the test's diagnostics.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { kEngines, until } from './lib/engines.js';
import { kDeadline } from './lib/page.js';
import { kPageDir } from './lib/served.js';
import { serve } from '../../scripts/web_server.mjs';

const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];
const kRightTop = String.fromCharCode(210, 196, 183, 32, 32, 210);
const kWrongTop = String.fromCharCode(183, 32, 32, 214, 32, 210);

const kCsvName = 'letrdril-progress.csv';

// A step that a case does where the engine's driver can, and the driver's
// ability it needs.
const kCsvDownload = 'the CSV saved as a download';
const kSteps = { [kCsvDownload]: 'download' };

const running = (page) => until(page, () => (window.letrdril && window.letrdril.state() === 'running') || false,
                                undefined, 'the drill to run');

// Presses x until the run has ended: "Hit any key to return to system"
// first empties the keys queued before it, after a short pause.
async function pressUntilEnded(page) {
  const giveUp = Date.now() + kDeadline;
  while (!(await page.evaluate(() => window.letrdril.state() === 'ended'))) {
    assert.ok(Date.now() < giveUp, 'the key wait did not end');
    await page.type('x');
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// Waits for a screen after number `since` with every [row, column, text]
// of `checks`; gives its number. Every screen shown is looked at where the
// page keeps them, else the screen shown now.
const waitScreen = (page, since, checks) => until(page, ({ since, checks }) => {
  let frames;
  try {
    frames = window.letrdril.frames(since);
  } catch {
    const seq = window.letrdril.shown();
    frames = seq > since ? [{ seq, rows: window.letrdril.rows() }] : [];
  }
  for (const frame of frames) {
    if (checks.every(([row, column, text]) => frame.rows[row - 1].substr(column - 1, text.length) === text)) {
      return frame.seq;
    }
  }
  return false;
}, { since, checks }, JSON.stringify(checks));

// The canvas read back at the module's 720x400 pixels (the canvas holds
// each of them as a whole block): a digest of their colours, and how many
// colours there are (a blank canvas has one).
const screenDigest = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => {
    const canvas = document.getElementById('screen');
    const [scaleX, scaleY] = window.letrdril.scale();
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let digest = 2166136261;
    const colours = new Set();
    for (let y = 0; y < 400; y += 1) {
      for (let x = 0; x < 720; x += 1) {
        const at = ((y * scaleY) * canvas.width + x * scaleX) * 4;
        for (let c = 0; c < 3; c += 1) digest = Math.imul(digest ^ data[at + c], 16777619) >>> 0;
        colours.add((data[at] << 16) | (data[at + 1] << 8) | data[at + 2]);
      }
    }
    resolve({ digest, colours: colours.size });
  });
}));

// The cases, in order; each gets the engine, a fresh server of the page (a
// new origin, so storage starts empty), what earlier cases found (`found`),
// the server, and `cannot(step, instead)`: the reason why the engine's driver
// cannot do a step, which the table then names with what is checked instead.
const kCases = [
  {
    name: "the title's pixels",
    run: async (engine, url, found) => {
      const page = await engine.open(url);
      await running(page);
      await waitScreen(page, 0, [kNamePrompt]);
      const { digest, colours } = await screenDigest(page);
      await page.close();
      assert.ok(colours >= 3, `the title screen has ${colours} colours`);
      // The first engine's picture is the one every other must match.
      found.title ??= digest;
      assert.equal(digest, found.title, 'the title screen differs from the first engine\'s pixel for pixel');
    },
  },
  {
    name: 'a short run: RIGHT, WRONG and the letter again',
    run: async (engine, url) => {
      const page = await engine.open(url);
      await running(page);
      let seen = await waitScreen(page, 0, [kNamePrompt]);
      await page.type('Kim');
      await page.press('Enter');
      seen = await waitScreen(page, seen, [kEnterLetter]);
      await page.type('a');
      await page.press('Enter');
      seen = await waitScreen(page, seen, [[21, 32, kRightTop], [15, 12, 'KIM']]);
      await page.press('Shift');
      seen = await waitScreen(page, seen, [[16, 12, 'ENTER LETTER =  ?  ']]);
      await page.type('x');
      await page.press('Enter');
      seen = await waitScreen(page, seen, [[21, 30, kWrongTop]]);
      await waitScreen(page, seen, [[16, 12, 'ENTER LETTER =  ?  ']]);
      await page.close();
    },
  },
  {
    name: 'a stop: Ctrl+C at the name',
    run: async (engine, url) => {
      const page = await engine.open(url);
      await running(page);
      const seen = await waitScreen(page, 0, [kNamePrompt]);
      await page.type('Al');
      await page.chord('Control', 'c');
      await waitScreen(page, seen, [[12, 40, 'Al*Break*'], [13, 1, 'Hit any key to return to system']]);
      await page.close();
    },
  },
  {
    name: 'offline after one visit',
    ownServer: true,
    run: async (engine, url, found, server) => {
      const page = await engine.open(url);
      await running(page);
      // Every file kept by the worker, then the server gone.
      await until(page, async () => {
        await navigator.serviceWorker.ready;
        const names = await caches.keys();
        if (names.length !== 1) return false;
        const cache = await caches.open(names[0]);
        return (await cache.keys()).length > 0;
      }, undefined, 'the worker to keep the files');
      await server.close();
      await page.reload();
      await running(page);
      const seen = await waitScreen(page, 0, [kNamePrompt]);
      await page.type('Off');
      await page.press('Enter');
      await waitScreen(page, seen, [kEnterLetter]);
      await page.close();
    },
  },
  {
    name: 'the record kept across a reload: its report and CSV',
    run: async (engine, url, found, server, cannot) => {
      const page = await engine.open(url);
      await running(page);
      // A short run: A right, then a break at B.
      let seen = await waitScreen(page, 0, [kNamePrompt]);
      await page.type('Kim');
      await page.press('Enter');
      seen = await waitScreen(page, seen, [kEnterLetter]);
      await page.type('a');
      await page.press('Enter');
      seen = await waitScreen(page, seen, [[21, 32, kRightTop]]);
      seen = await waitScreen(page, seen, [[16, 12, 'ENTER LETTER =  ?  ']]);
      await page.chord('Control', 'c');
      await waitScreen(page, seen, [[17, 1, 'Hit any key to return to system']]);
      await pressUntilEnded(page);
      await until(page, () => window.letrdrilProgress.pending() === 0, undefined, 'the run to be kept');

      await page.reload();
      await running(page);
      await waitScreen(page, 0, [kNamePrompt]);
      await page.click('#progress');
      await until(page, () => window.letrdrilProgress.shown(), undefined, 'the report');
      seen = await waitScreen(page, 0, [[2, 3, 'PLAYERS'], [4, 4, 'Kim'], [4, 58, '    1']]);
      await page.press('Enter');
      seen = await waitScreen(page, seen, [[2, 3, 'PLAYER Kim'], [21, 3, 'LAST RUN ENDED: break']]);
      const runLine = await page.evaluate(() => window.letrdril.rows()[2].substr(2, 17));

      // The CSV as the page made it (its blob's bytes, the byte order mark
      // kept) and, where the driver reaches downloads, the file saved.
      await page.evaluate(() => {
        const made = URL.createObjectURL;
        window.letrdrilTestBlobs = [];
        URL.createObjectURL = function keep(blob) {
          window.letrdrilTestBlobs.push(blob);
          return made.call(this, blob);
        };
      });
      const saved = cannot(kCsvDownload, 'the CSV checked as the page made it (its blob)')
        ? null : await page.download('#progress-csv');
      if (saved !== null) assert.equal(saved.name, kCsvName);
      if (saved === null) await page.click('#progress-csv');
      const csv = await until(page, async () => {
        const blobs = window.letrdrilTestBlobs;
        if (blobs.length === 0) return false;
        return new TextDecoder('utf-8', { ignoreBOM: true }).decode(await blobs[blobs.length - 1].arrayBuffer());
      }, undefined, 'the CSV to be made');
      await page.close();
      if (saved !== null) assert.equal(saved.text, csv, 'the file saved is not the CSV the page made');
      const lines = csv.split('\r\n');
      assert.equal(lines[0], '\ufeffrun,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds');
      const started = '(\\d{4}-\\d\\d-\\d\\d)T\\d\\d:\\d\\d:\\d\\dZ';
      const a = lines[1].match(new RegExp(`^1,Kim,${started},page,\\d+\\.\\d+\\.\\d+,break,A,0,no,\\d+\\.\\d{3}$`));
      assert.ok(a, `the CSV's row of A: ${lines[1]}`);
      assert.match(lines[2], new RegExp(`^1,Kim,${started},page,[^,]+,break,B,0,no,$`), 'the CSV\'s row of B, never answered');
      assert.deepEqual(lines.slice(3), [''], 'the CSV has rows of the run alone');
      assert.equal(runLine, `1 RUN, ${a[1]}`, 'the report\'s run and the CSV\'s differ');
    },
  },
];

test('the same cases in every engine, as a table', async (t) => {
  assert.ok(kPageDir, 'LETRDRIL_PAGE_DIR names the built page folder');
  const table = [];
  const found = {};
  const failures = [];
  for (const engineSpec of kEngines) {
    const downloads = await mkdtemp(join(tmpdir(), 'letrdril-downloads-'));
    const engine = await engineSpec.start({ downloads });
    try {
      for (const testCase of kCases) {
        const server = await serve(kPageDir);
        const namedOut = [];
        const cannot = (step, instead) => {
          const why = engineSpec.cannot[kSteps[step]];
          if (why) namedOut.push(`named out: ${step} (${why}); instead ${instead}`);
          return why;
        };
        try {
          await testCase.run(engine, server.url, found, server, cannot);
          table.push([engineSpec.name, testCase.name, ['passed', ...namedOut].join('; ')]);
        } catch (error) {
          table.push([engineSpec.name, testCase.name, `FAILED: ${error.message.split('\n')[0]}`]);
          failures.push(`${engineSpec.name}, ${testCase.name}: ${error.stack}`);
        } finally {
          await server.close().catch(() => {});
        }
      }
    } finally {
      await engine.close();
      await rm(downloads, { recursive: true, force: true });
    }
  }
  const width = Math.max(...kCases.map(({ name }) => name.length));
  for (const [engine, name, outcome] of table) t.diagnostic(`${engine.padEnd(12)} | ${name.padEnd(width)} | ${outcome}`);
  assert.deepEqual(failures, []);
});
