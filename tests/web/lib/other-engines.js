// Firefox ESR (puppeteer-core over WebDriver BiDi) and WebKitGTK (selenium-
// webdriver through WebKitWebDriver, under an Xvfb of its own) as the tests
// of phones, tablets, large screens and the teacher's journey drive them:
// each gives browsers of its own, each browser one page, through one small
// interface: goto(url), evaluate(fn, arg) (its promise waited for),
// type(text), tap(x, y) with a finger, fill(selector, text), click(selector)
// and wait for the page it opens, screenshot() as base64 PNG in device
// pixels, close().
import { mkdtemp, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key, Origin } from 'selenium-webdriver';
import input from 'selenium-webdriver/lib/input.js';
import remote from 'selenium-webdriver/remote/index.js';
import portprober from 'selenium-webdriver/net/portprober.js';
import { startXvfb } from './xvfb.js';

const kFirefox = process.env.LETRDRIL_FIREFOX || '/usr/bin/firefox-esr';
const kWebKitDriver = process.env.LETRDRIL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const kMiniBrowser = process.env.LETRDRIL_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// Firefox: one browser whose profile trusts `certificate` (a PEM file, or
// none) as the teacher's machine would, in its own NSS store; each
// browser() is a context of its own (its own storage: another device).
export async function startFirefox({ certificate } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'letrdril-firefox-'));
  if (certificate) {
    execFileSync('certutil', ['-N', '--empty-password', '-d', `sql:${profile}`]);
    execFileSync('certutil', ['-A', '-t', 'C,,', '-n', 'letrdril-server', '-i', certificate, '-d', `sql:${profile}`]);
  }
  const firefox = await puppeteer.launch({ browser: 'firefox', executablePath: kFirefox, headless: true,
                                           userDataDir: profile });
  return {
    name: 'Firefox ESR',
    browser: async ({ width = 960, height = 800, ratio = 1 } = {}) => {
      const context = await firefox.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: ratio });
      return {
        goto: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        type: (text) => page.keyboard.type(text),
        tap: (x, y) => page.touchscreen.tap(x, y),
        fill: (selector, text) => page.type(selector, text),
        click: (selector) => Promise.all([page.waitForNavigation(), page.click(selector)]),
        screenshot: () => page.screenshot({ encoding: 'base64' }),
        close: () => context.close(),
      };
    },
    close: async () => {
      await firefox.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// WebKitGTK: an Xvfb with room for 4K at `scale` device pixels to one (GDK's
// scale), and a WebKitWebDriver per browser (it drives one at a time); the
// browsers trust `certificate` for `host` (the driver's own way to give a
// host its certificate, not a blanket acceptance of any).
export async function startWebKit({ scale = 1, certificate, host = '127.0.0.1' } = {}) {
  const xvfb = await startXvfb('4000x2400');
  const sessions = [];
  return {
    name: 'WebKitGTK',
    browser: async ({ width = 960, height = 800 } = {}) => {
      const port = await portprober.findFreePort();
      const service = new remote.DriverService(kWebKitDriver, {
        port, hostname: '127.0.0.1', args: [`--port=${port}`, '--host=127.0.0.1'],
        env: { ...process.env, DISPLAY: xvfb.display, GDK_SCALE: String(scale) },
      });
      const options = { binary: kMiniBrowser, args: ['--automation'] };
      if (certificate) options.certificates = [{ host, certificateFile: certificate }];
      let driver;
      try {
        driver = await new Builder().usingServer(await service.start())
          .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': options }).build();
      } catch (error) {
        await service.kill();
        throw error;
      }
      const session = { driver, service };
      sessions.push(session);
      // The window's outer size: the page gets it less the browser's bar.
      await driver.manage().window().setRect({ width, height });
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
        tap: (x, y) => {
          const finger = new input.Pointer('finger', input.Pointer.Type.TOUCH);
          return driver.actions().insert(finger, finger.move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT }),
                                         finger.press(), finger.release()).perform();
        },
        fill: async (selector, text) => (await driver.findElement(By.css(selector))).sendKeys(text),
        click: (selector) => navigated(async () => (await driver.findElement(By.css(selector))).click()),
        screenshot: () => driver.takeScreenshot(),
        close: async () => {
          sessions.splice(sessions.indexOf(session), 1);
          await driver.quit().catch(() => {});
          await service.kill();
        },
      };
    },
    close: async () => {
      for (const { driver, service } of sessions.splice(0)) {
        await driver.quit().catch(() => {});
        await service.kill();
      }
      await xvfb.stop();
    },
  };
}
