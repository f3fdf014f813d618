// The same cases in each browser engine, as a table: Chromium (playwright),
// Firefox ESR (puppeteer over WebDriver BiDi), WebKitGTK (selenium-webdriver
// through WebKitWebDriver, under an Xvfb of its own). Each engine drives the page
// through one small adapter; a step an engine's driver cannot do is named in
// the table with its reason and what the case checks instead, never left out
// unsaid. The table is printed as the test's diagnostics.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key } from 'selenium-webdriver';
import remote from 'selenium-webdriver/remote/index.js';
import portprober from 'selenium-webdriver/net/portprober.js';
import { launch, recordScreens } from './lib/browser.js';
import { kDeadline } from './lib/page.js';
import { kPageDir } from './lib/served.js';
import { startXvfb } from './lib/xvfb.js';
import { serve } from '../../scripts/web_server.mjs';

const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];
const kRightTop = String.fromCharCode(210, 196, 183, 32, 32, 210);
const kWrongTop = String.fromCharCode(183, 32, 32, 214, 32, 210);
const kViewport = { width: 960, height: 800 };

const kCsvName = 'letrdril-progress.csv';

// A page as every case drives it: evaluate(fn, arg), type(text), press(key),
// chord(modifier, key), click(selector), download(selector) (the text of the
// file that a click on it saves), reload(), close().
function playwrightPage(page) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    chord: (modifier, key) => page.keyboard.press(`${modifier}+${key}`),
    click: (selector) => page.click(selector),
    download: async (selector) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
      assert.equal(download.suggestedFilename(), kCsvName);
      return readFile(await download.path(), 'utf8');
    },
    reload: () => page.reload(),
    close: () => page.close(),
  };
}

// Firefox saves every download into `downloads` (its preferences say so):
// the file is there once it is whole (no partial file beside it).
function puppeteerPage(page, downloads) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    chord: async (modifier, key) => {
      await page.keyboard.down(modifier);
      await page.keyboard.press(key);
      await page.keyboard.up(modifier);
    },
    click: (selector) => page.click(selector),
    download: async (selector) => {
      await rm(join(downloads, kCsvName), { force: true });
      await page.click(selector);
      const giveUp = Date.now() + kDeadline;
      for (;;) {
        const names = await readdir(downloads);
        if (names.includes(kCsvName) && !names.some((name) => name.endsWith('.part'))) {
          return readFile(join(downloads, kCsvName), 'utf8');
        }
        assert.ok(Date.now() < giveUp, `no ${kCsvName} saved: ${names}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    reload: () => page.reload(),
    close: () => page.close(),
  };
}

// WebDriver's keys by the names the other drivers use.
const kWebDriverKeys = { Enter: Key.ENTER, Shift: Key.SHIFT, Control: Key.CONTROL };

// One WebDriver session: its one window is the page; `fn(arg)` runs in it
// and its promise is waited for.
function webDriverPage(driver) {
  const key = (name) => kWebDriverKeys[name] ?? name;
  return {
    evaluate: async (fn, arg) => {
      const result = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arguments[0]))
          .then((value) => done({ value }), (error) => done({ error: String(error) }));`, arg);
      if (result.error) throw new Error(result.error);
      return result.value;
    },
    type: (text) => driver.actions().sendKeys(text).perform(),
    press: (name) => driver.actions().keyDown(key(name)).keyUp(key(name)).perform(),
    chord: (modifier, name) =>
      driver.actions().keyDown(key(modifier)).sendKeys(name).keyUp(key(modifier)).perform(),
    click: async (selector) => (await driver.findElement(By.css(selector))).click(),
    download: null,  // see the engine's `cannot`
    reload: () => driver.navigate().refresh(),
    close: () => driver.get('about:blank'),
  };
}

// A step that a case does where the engine's driver can.
const kCsvDownload = 'the CSV saved as a download';

// Each engine: how it starts, how it opens a page, and what its driver
// cannot do, by case or step name, with the reason.
const kEngines = [
  {
    name: 'Chromium',
    start: async () => {
      const browser = await launch();
      return {
        open: async (url) => {
          const page = await browser.newPage({ viewport: kViewport });
          await page.goto(url);
          return playwrightPage(page);
        },
        close: () => browser.close(),
      };
    },
    cannot: {},
  },
  {
    name: 'Firefox ESR',
    start: async () => {
      const profile = await mkdtemp(join(tmpdir(), 'letrdril-firefox-'));
      const downloads = await mkdtemp(join(tmpdir(), 'letrdril-firefox-downloads-'));
      const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: process.env.LETRDRIL_FIREFOX || '/usr/bin/firefox-esr',
        headless: true, userDataDir: profile, defaultViewport: kViewport,
        // Downloads saved into a folder of the test's own, unasked.
        extraPrefsFirefox: {
          'browser.download.folderList': 2,
          'browser.download.dir': downloads,
          'browser.download.useDownloadDir': true,
          'browser.download.always_ask_before_handling_new_types': false,
        },
      });
      return {
        open: async (url) => {
          const page = await browser.newPage();
          await page.evaluateOnNewDocument(recordScreens);
          await page.goto(url);
          return puppeteerPage(page, downloads);
        },
        close: async () => {
          await browser.close();
          await rm(profile, { recursive: true, force: true });
          await rm(downloads, { recursive: true, force: true });
        },
      };
    },
    cannot: {},
  },
  {
    name: 'WebKitGTK',
    start: async () => {
      const xvfb = await startXvfb();
      const port = await portprober.findFreePort();
      const service = new remote.DriverService(process.env.LETRDRIL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver', {
        port, hostname: '127.0.0.1', args: [`--port=${port}`, '--host=127.0.0.1'],
        env: { ...process.env, DISPLAY: xvfb.display },
      });
      try {
        const driver = await new Builder().usingServer(await service.start()).withCapabilities({
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': {
            binary: process.env.LETRDRIL_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
            args: ['--automation'],
          },
        }).build();
        await driver.manage().window().setRect(kViewport);
        // WebDriver runs no script before the page's own: the screens shown
        // are not kept, and the cases look at the screen as it is now.
        return {
          open: async (url) => {
            await driver.get(url);
            return webDriverPage(driver);
          },
          close: async () => {
            await driver.quit().catch(() => {});
            await service.kill();
            await xvfb.stop();
          },
        };
      } catch (error) {
        await service.kill().catch(() => {});
        await xvfb.stop();
        throw error;
      }
    },
    cannot: {
      [kCsvDownload]: 'WebKitWebDriver has no command that reaches a download '
        + '(selenium reaches downloads only through its Grid)',
    },
  },
];

// Polls the page until `fn(arg)` gives something other than false.
async function until(page, fn, arg, what) {
  const giveUp = Date.now() + kDeadline;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value !== false && value !== null && value !== undefined) return value;
    assert.ok(Date.now() < giveUp, `waited in vain for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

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
      if (saved === null) await page.click('#progress-csv');
      const csv = await until(page, async () => {
        const blobs = window.letrdrilTestBlobs;
        if (blobs.length === 0) return false;
        return new TextDecoder('utf-8', { ignoreBOM: true }).decode(await blobs[blobs.length - 1].arrayBuffer());
      }, undefined, 'the CSV to be made');
      await page.close();
      if (saved !== null) assert.equal(saved, csv, 'the file saved is not the CSV the page made');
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
    const engine = await engineSpec.start();
    try {
      for (const testCase of kCases) {
        const reason = engineSpec.cannot[testCase.name];
        if (reason) {
          table.push([engineSpec.name, testCase.name, `not run: ${reason}`]);
          continue;
        }
        const server = await serve(kPageDir);
        const namedOut = [];
        const cannot = (step, instead) => {
          const why = engineSpec.cannot[step];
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
    }
  }
  const width = Math.max(...kCases.map(({ name }) => name.length));
  for (const [engine, name, outcome] of table) t.diagnostic(`${engine.padEnd(12)} | ${name.padEnd(width)} | ${outcome}`);
  assert.deepEqual(failures, []);
});
