// The three browser engines the page's tests run in, each behind one small
// adapter: Chromium (playwright), Firefox ESR (puppeteer over WebDriver
// BiDi), WebKitGTK (selenium-webdriver through WebKitWebDriver, under an
// Xvfb of its own). Every test drives every engine with the same calls.
//
// kEngines: each engine's name, what its driver cannot do (`cannot`, by
// ability, with the reason), and start(options), which resolves to an
// engine running: { name, browser(size), open(url, size) (browser(size)
// at `url`; WebKitGTK's pages one after the other in one browser), close() }.
// options: env, the browsers' environment (where they play their sound, for
// one); sound, the browser plays its sound rather than muting it;
// downloads, a folder where the driver saves what a page downloads;
// scale, WebKitGTK's device pixels to one (GDK's scale: the Xvfb's, for
// every browser of it); certificate, a PEM file the browsers trust, for
// `host` where the engine's trust is by host.
// browser(size) gives a browser of its own (its own storage: another
// device) of `size` { width, height, ratio, touch } in CSS pixels, whose one
// page is driven through: goto(url), evaluate(fn, arg) (its promise waited
// for), type(text) ('\n' is Enter), press(key), presses(keys) (one after the
// other, as fast as the driver sends them), chord(modifier, key), tap(x, y)
// with a finger, fill(selector, text), click(selector), follow(selector)
// (a click that opens a page, waited for), download(selector) (the name and
// text of the file a click on it saves), screenshot() (base64 PNG in device
// pixels), reload(), close() (the browser with it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key, Origin } from 'selenium-webdriver';
import input from 'selenium-webdriver/lib/input.js';
import remote from 'selenium-webdriver/remote/index.js';
import portprober from 'selenium-webdriver/net/portprober.js';
import { launch, recordScreens } from './browser.js';
import { certificateSpkiHash } from './class-server.js';
import { kDeadline } from './page.js';
import { startXvfb } from './xvfb.js';

const kFirefox = process.env.LETRDRIL_FIREFOX || '/usr/bin/firefox-esr';
const kWebKitDriver = process.env.LETRDRIL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const kMiniBrowser = process.env.LETRDRIL_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const kSize = { width: 960, height: 800, ratio: 1, touch: false };

// Polls `page` until `fn(arg)` gives something other than false, null or
// undefined; gives that.
export async function until(page, fn, arg, what) {
  const giveUp = Date.now() + kDeadline;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value !== false && value !== null && value !== undefined) return value;
    assert.ok(Date.now() < giveUp, `waited in vain for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Clears `folder`, does `act()`, and waits for the one file it saves there
// to be whole (no partial file beside it): its name and text.
async function savedFile(folder, act) {
  for (const name of await readdir(folder)) await rm(join(folder, name), { recursive: true, force: true });
  await act();
  const giveUp = Date.now() + kDeadline;
  for (;;) {
    const names = await readdir(folder);
    if (names.length > 0 && !names.some((n) => n.endsWith('.part'))) {
      assert.equal(names.length, 1, `more than one file saved: ${names}`);
      return { name: names[0], text: await readFile(join(folder, names[0]), 'utf8') };
    }
    assert.ok(Date.now() < giveUp, `nothing saved: ${names}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const noDownloads = () => {
  throw new Error('the engine was started without a downloads folder');
};

// playwright's and puppeteer's pages share most of their calls.
function devToolsPage(page, rest) {
  return {
    goto: (url) => page.goto(url),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    presses: async (keys) => {
      for (const key of keys) await page.keyboard.press(key);
    },
    tap: (x, y) => page.touchscreen.tap(x, y),
    click: (selector) => page.click(selector),
    follow: (selector) => Promise.all([page.waitForNavigation(), page.click(selector)]),
    reload: () => page.reload(),
    ...rest,
  };
}

async function startChromium({ env, sound, downloads, certificate } = {}) {
  const args = certificate ? [`--ignore-certificate-errors-spki-list=${await certificateSpkiHash(certificate)}`] : [];
  const browser = await launch(args, { ...(env && { env }), ...(sound && { ignoreDefaultArgs: ['--mute-audio'] }),
                                       ...(downloads && { downloadsPath: downloads }) });
  return {
    browser: async (size) => {
      const { width, height, ratio, touch } = { ...kSize, ...size };
      const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio, hasTouch: touch });
      const page = await context.newPage();
      return devToolsPage(page, {
        chord: (modifier, key) => page.keyboard.press(`${modifier}+${key}`),
        fill: (selector, text) => page.locator(selector).pressSequentially(text),
        download: downloads ? async (selector) => {
          const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
          return { name: download.suggestedFilename(), text: await readFile(await download.path(), 'utf8') };
        } : noDownloads,
        screenshot: async () => (await page.screenshot()).toString('base64'),
        close: () => context.close(),
      });
    },
    close: () => browser.close(),
  };
}

// Firefox: one browser whose profile trusts `certificate` in its own NSS
// store, as the teacher's machine would, and saves downloads into
// `downloads` unasked; each browser() is a context of it.
async function startFirefox({ env, downloads, certificate } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'letrdril-firefox-'));
  if (certificate) {
    execFileSync('certutil', ['-N', '--empty-password', '-d', `sql:${profile}`]);
    execFileSync('certutil', ['-A', '-t', 'C,,', '-n', 'letrdril-server', '-i', certificate, '-d', `sql:${profile}`]);
  }
  const firefox = await puppeteer.launch({
    browser: 'firefox', executablePath: kFirefox, headless: true, userDataDir: profile, ...(env && { env }),
    ...(downloads && { extraPrefsFirefox: {
      'browser.download.folderList': 2,
      'browser.download.dir': downloads,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
    } }),
  });
  return {
    browser: async (size) => {
      const { width, height, ratio } = { ...kSize, ...size };
      const context = await firefox.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: ratio });
      await page.evaluateOnNewDocument(recordScreens);
      return devToolsPage(page, {
        chord: async (modifier, key) => {
          await page.keyboard.down(modifier);
          await page.keyboard.press(key);
          await page.keyboard.up(modifier);
        },
        fill: (selector, text) => page.type(selector, text),
        download: downloads ? (selector) => savedFile(downloads, () => page.click(selector)) : noDownloads,
        screenshot: () => page.screenshot({ encoding: 'base64' }),
        close: () => context.close(),
      });
    },
    close: async () => {
      await firefox.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// WebDriver's keys by the names the other drivers use.
const kWebDriverKeys = { Enter: Key.ENTER, Shift: Key.SHIFT, Control: Key.CONTROL };

// One WebDriver session: its one window is the page; `fn(arg)` runs in it
// and its promise is waited for.
function webDriverPage(driver, close) {
  const key = (name) => kWebDriverKeys[name] ?? name;
  const navigated = async (act) => {
    const before = await driver.executeScript('return window.performance.timeOrigin');
    await act();
    await driver.wait(async () => {
      try {
        return await driver.executeScript('return document.readyState === "complete" && window.performance.timeOrigin') !== before;
      } catch {
        return false;
      }
    }, 30_000);
  };
  return {
    goto: (url) => driver.get(url),
    evaluate: async (fn, arg) => {
      const result = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arguments[0]))
          .then((value) => done({ value }), (error) => done({ error: String(error) }));`, arg);
      if (result.error) throw new Error(result.error);
      return result.value;
    },
    type: (text) => driver.actions().sendKeys(text.replaceAll('\n', Key.ENTER)).perform(),
    press: (name) => driver.actions().keyDown(key(name)).keyUp(key(name)).perform(),
    presses: (names) => names.reduce((actions, name) => actions.keyDown(key(name)).keyUp(key(name)),
                                     driver.actions()).perform(),
    chord: (modifier, name) =>
      driver.actions().keyDown(key(modifier)).sendKeys(name).keyUp(key(modifier)).perform(),
    tap: (x, y) => {
      const finger = new input.Pointer('finger', input.Pointer.Type.TOUCH);
      return driver.actions().insert(finger, finger.move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT }),
                                     finger.press(), finger.release()).perform();
    },
    fill: async (selector, text) => (await driver.findElement(By.css(selector))).sendKeys(text),
    click: async (selector) => (await driver.findElement(By.css(selector))).click(),
    follow: (selector) => navigated(async () => (await driver.findElement(By.css(selector))).click()),
    download: () => {
      throw new Error('WebKitWebDriver reaches no download (see the engine\'s cannot)');
    },
    screenshot: () => driver.takeScreenshot(),
    reload: () => driver.navigate().refresh(),
    close,
  };
}

// WebKitGTK: an Xvfb with room for 4K at `scale` device pixels to one
// (GDK's scale), and a WebKitWebDriver per browser (it drives one at a
// time); the browsers trust `certificate` for `host` (the driver's own way
// to give a host its certificate, not a blanket acceptance of any). open()
// keeps one browser for the pages it opens one after the other (a page's
// close leaves it on about:blank), as the engines' table always drove it:
// once, under load, a fresh session refused its first keys.
// WebDriver runs no script before the page's own: the screens shown are not
// kept, and the tests look at the screen as it is now.
async function startWebKit({ env = process.env, scale = 1, certificate, host = '127.0.0.1' } = {}) {
  const xvfb = await startXvfb('4000x2400');
  const sessions = new Set();
  const end = async ({ driver, service }) => {
    await driver.quit().catch(() => {});
    await service.kill();
  };
  // A session of its own, its window of `size`.
  const session = async (size) => {
    const port = await portprober.findFreePort();
    const service = new remote.DriverService(kWebKitDriver, {
      port, hostname: '127.0.0.1', args: [`--port=${port}`, '--host=127.0.0.1'],
      env: { ...env, DISPLAY: xvfb.display, GDK_SCALE: String(scale) },
    });
    const options = { binary: kMiniBrowser, args: ['--automation'] };
    if (certificate) options.certificates = [{ host, certificateFile: certificate }];
    let driver;
    try {
      driver = await new Builder().usingServer(await service.start())
        .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': options }).build();
    } catch (error) {
      await service.kill().catch(() => {});
      throw error;
    }
    const started = { driver, service };
    sessions.add(started);
    await setSize(driver, size);
    return started;
  };
  // The window's outer size: the page gets it less the browser's bar.
  const setSize = (driver, size) => {
    const { width, height } = { ...kSize, ...size };
    return driver.manage().window().setRect({ width, height });
  };
  let kept;
  return {
    browser: async (size) => {
      const own = await session(size);
      return webDriverPage(own.driver, async () => {
        sessions.delete(own);
        await end(own);
      });
    },
    open: async (url, size) => {
      if (kept) await setSize(kept.driver, size);
      else kept = await session(size);
      await kept.driver.get(url);
      return webDriverPage(kept.driver, () => kept.driver.get('about:blank'));
    },
    close: async () => {
      for (const each of sessions) await end(each);
      sessions.clear();
      await xvfb.stop();
    },
  };
}

// An engine's start as the tests call it: the running engine also knows its
// name and opens a page at a URL, in a browser of its own where the engine
// has no way of its own.
const started = (name, start) => async (options) => {
  const running = await start(options);
  return {
    name,
    open: async (url, size) => {
      const page = await running.browser(size);
      try {
        await page.goto(url);
      } catch (error) {
        await page.close().catch(() => {});
        throw error;
      }
      return page;
    },
    ...running,
  };
};

export const kEngines = [
  { name: 'Chromium', start: started('Chromium', startChromium), cannot: {} },
  { name: 'Firefox ESR', start: started('Firefox ESR', startFirefox), cannot: {} },
  {
    name: 'WebKitGTK',
    start: started('WebKitGTK', startWebKit),
    cannot: {
      download: 'WebKitWebDriver has no command that reaches a download '
        + '(selenium reaches downloads only through its Grid)',
    },
  },
];

// The engine named `name`.
export const engineNamed = (name) => kEngines.find((engine) => engine.name === name);
