// The three browser engines the page's tests run in, each behind one small
// adapter: Chromium (playwright), Firefox ESR (puppeteer over WebDriver
// BiDi), WebKitGTK (selenium-webdriver through WebKitWebDriver, under an Xvfb
// of its own). A test that gives the browsers an environment of its own (a
// sound server, say) drives every engine's page with the same calls; the
// engines' table (engines.test.js) has adapters of its own, with downloads.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';
import remote from 'selenium-webdriver/remote/index.js';
import portprober from 'selenium-webdriver/net/portprober.js';
import { launch, recordScreens } from './browser.js';
import { kDeadline } from './page.js';
import { startXvfb } from './xvfb.js';

const kViewport = { width: 960, height: 800 };

// A page as every test drives it: evaluate(fn, arg), type(text), press(key),
// presses(keys) (one after the other, as fast as the driver sends them),
// chord(modifier, key), reload(), close().
function playwrightPage(page) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    presses: async (keys) => {
      for (const key of keys) await page.keyboard.press(key);
    },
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
    presses: async (keys) => {
      for (const key of keys) await page.keyboard.press(key);
    },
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
    presses: (names) => names.reduce((actions, name) => actions.keyDown(key(name)).keyUp(key(name)),
                                     driver.actions()).perform(),
    chord: (modifier, name) =>
      driver.actions().keyDown(key(modifier)).sendKeys(name).keyUp(key(modifier)).perform(),
    reload: () => driver.navigate().refresh(),
    close: () => driver.get('about:blank'),
  };
}

// Each engine: its name, and start(options), which resolves to
// { open(url), close() }. options.env: the browser's environment (where it
// plays its sound, for one); options.sound: the browser plays its sound
// rather than muting it.
export const kEngines = [
  {
    name: 'Chromium',
    start: async ({ env, sound } = {}) => {
      const browser = await launch([], { ...(env && { env }), ...(sound && { ignoreDefaultArgs: ['--mute-audio'] }) });
      return {
        open: async (url) => {
          const page = await browser.newPage({ viewport: kViewport });
          await page.goto(url);
          return playwrightPage(page);
        },
        close: () => browser.close(),
      };
    },
  },
  {
    name: 'Firefox ESR',
    start: async ({ env } = {}) => {
      const profile = await mkdtemp(join(tmpdir(), 'letrdril-firefox-'));
      const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: process.env.LETRDRIL_FIREFOX || '/usr/bin/firefox-esr',
        headless: true, userDataDir: profile, defaultViewport: kViewport, ...(env && { env }),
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
  },
  {
    name: 'WebKitGTK',
    start: async ({ env = process.env } = {}) => {
      const xvfb = await startXvfb();
      const port = await portprober.findFreePort();
      const service = new remote.DriverService(process.env.LETRDRIL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver', {
        port, hostname: '127.0.0.1', args: [`--port=${port}`, '--host=127.0.0.1'],
        env: { ...env, DISPLAY: xvfb.display },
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
        // are not kept, and the tests look at the screen as it is now.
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
  },
];

// Polls the page until `fn(arg)` gives something other than false.
export async function until(page, fn, arg, what) {
  const giveUp = Date.now() + kDeadline;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value !== false && value !== null && value !== undefined) return value;
    assert.ok(Date.now() < giveUp, `waited in vain for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
