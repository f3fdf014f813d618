// The same cases in each browser engine, as a table: Chromium (playwright),
// Firefox ESR (puppeteer over WebDriver BiDi), WebKitGTK (selenium-webdriver
// through WebKitWebDriver, under an Xvfb of its own). Each engine drives the page
// through one small adapter; a step an engine's driver cannot do is named in
// the table with its reason, never left out unsaid. The table is printed as
// the test's diagnostics.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';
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

// A page as every case drives it: evaluate(fn, arg), type(text), press(key),
// chord(modifier, key), reload(), close().
function playwrightPage(page) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    chord: (modifier, key) => page.keyboard.press(`${modifier}+${key}`),
    reload: () => page.reload(),
    close: () => page.close(),
  };
}

function puppeteerPage(page) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    chord: async (modifier, key) => {
      await page.keyboard.down(modifier);
      await page.keyboard.press(key);
      await page.keyboard.up(modifier);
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
    reload: () => driver.navigate().refresh(),
    close: () => driver.get('about:blank'),
  };
}

// Each engine: how it starts, how it opens a page, and the steps its driver
// cannot do, by case name, with the reason.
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
      const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: process.env.LETRDRIL_FIREFOX || '/usr/bin/firefox-esr',
        headless: true, userDataDir: profile, defaultViewport: kViewport,
      });
      return {
        open: async (url) => {
          const page = await browser.newPage();
          await page.evaluateOnNewDocument(recordScreens);
          await page.goto(url);
          return puppeteerPage(page);
        },
        close: async () => {
          await browser.close();
          await rm(profile, { recursive: true, force: true });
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
    cannot: {},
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

// The cases, in order; each gets the engine, a fresh server of the page and
// what earlier cases found (`found`), and says what it saw.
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
        try {
          await testCase.run(engine, server.url, found, server);
          table.push([engineSpec.name, testCase.name, 'passed']);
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
  for (const [engine, name, outcome] of table) t.diagnostic(`${engine.padEnd(12)} | ${name.padEnd(48)} | ${outcome}`);
  assert.deepEqual(failures, []);
});
