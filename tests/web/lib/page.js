// Driving the page in a test: open it, wait for a screen to be shown (every
// screen the page showed is looked at, so none passes unseen between two
// looks), read cells, and press keys.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

export const kDeadline = 60_000;  // generous: a loaded 2-core machine is slow

export async function openPage(browser, url, viewport = { width: 960, height: 800 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // Anything the page's Content-Security-Policy refused.
  page.on('console', (message) => {
    if (message.type() === 'error' && /Content Security Policy/i.test(message.text())) errors.push(message.text());
  });
  page.errors = errors;
  await page.goto(url);
  await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running',
                             null, { timeout: kDeadline });
  return page;
}

// Waits until a screen shown after screen number `since` has every text of
// `checks` ([row, column, text], 1-based) at its place; returns that screen's
// number. `cursor` (optional) must match too.
export async function waitScreen(page, since, checks, cursor = null) {
  const handle = await page.waitForFunction(({ since, checks, cursor }) => {
    for (const frame of window.letrdril.frames(since)) {
      const textsThere = checks.every(([row, column, text]) =>
        frame.rows[row - 1].substr(column - 1, text.length) === text);
      const cursorThere = !cursor || Object.keys(cursor).every((k) => frame.cursor[k] === cursor[k]);
      if (textsThere && cursorThere) return frame.seq;
    }
    return false;
  }, { since, checks, cursor }, { timeout: kDeadline, polling: 'raf' });
  return handle.jsonValue();
}

// Presses Space until the run has ended: "Hit any key to return to system"
// first empties the keys queued before it, after a short pause.
export async function pressUntilEnded(page) {
  const giveUp = Date.now() + kDeadline;
  while ((await page.evaluate(() => window.letrdril.state())) !== 'ended') {
    assert.ok(Date.now() < giveUp, 'the key wait did not end');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.letrdril.state() === 'ended', null, { timeout: 500 })
      .catch(() => {});
  }
}

export const shown = (page) => page.evaluate(() => window.letrdril.shown());
export const rows = (page) => page.evaluate(() => window.letrdril.rows());

// The page's own modules as their sources are (the built page has them in
// one bundle), for a server's overrides: a test imports one of them in the
// page to drive it alone.
export function pageModules(...names) {
  const folder = new URL('../../../src/web/page/', import.meta.url);
  return new Map(names.map((name) => [`/${name}`, {
    type: 'text/javascript; charset=utf-8', body: readFileSync(new URL(name, folder)),
  }]));
}
