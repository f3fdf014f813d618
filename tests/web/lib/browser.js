// Debian's chromium, headless, through playwright-core: the browser for the
// tests and benchmarks. No display, no GPU, nothing fetched from elsewhere;
// sound may start without a gesture so the worklet can be checked.
import { chromium } from 'playwright-core';

export const kChromium = process.env.LETRDRIL_CHROMIUM || '/usr/bin/chromium';
export const kChromiumArgs = [
  '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
  '--no-sandbox',
];

// Run in every page before its own scripts: the page then keeps copies of
// the screens it shows, which the tests and benchmarks read (hook.js).
export const recordScreens = () => { window.letrdrilRecordScreens = true; };

// Every context of this browser (and so every page) records its screens.
// `args`: flags beyond the usual ones; `options`: playwright's launch
// options beyond these (its environment, for one).
export async function launch(args = [], options = {}) {
  const browser = await chromium.launch({ executablePath: kChromium, headless: true,
                                          args: [...kChromiumArgs, ...args], ...options });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    await context.addInitScript(recordScreens);
    return context;
  };
  // A page of a context of its own, which goes with it, as playwright's own newPage.
  browser.newPage = async (options) => {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    page.once('close', () => { context.close().catch(() => {}); });
    return page;
  };
  return browser;
}

// A browser whose profile (its storage) lives in `folder`, so that it
// outlasts the browser: a context to open pages in.
export async function launchWithProfile(folder, options = {}) {
  const context = await chromium.launchPersistentContext(folder, {
    executablePath: kChromium, headless: true, args: kChromiumArgs, ...options,
  });
  await context.addInitScript(recordScreens);
  return context;
}
