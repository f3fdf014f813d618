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

export function launch() {
  return chromium.launch({ executablePath: kChromium, headless: true, args: kChromiumArgs });
}

// A browser whose profile (its storage) lives in `folder`, so that it
// outlasts the browser: a context to open pages in.
export function launchWithProfile(folder, options = {}) {
  return chromium.launchPersistentContext(folder, {
    executablePath: kChromium, headless: true, args: kChromiumArgs, ...options,
  });
}
