// The page as real devices meet it, in headless chromium: input methods,
// AltGr, a soft keyboard's editing and pastes; the keys after a run; the
// live region; how the canvas is drawn and how sharp it is; phones; the app
// offline and installable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFile, cp, mkdtemp, readFile, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { kChromium, kChromiumArgs, recordScreens } from './lib/browser.js';
import { serve } from '../../scripts/web_server.mjs';
import { kDeadline, openPage, pressUntilEnded, rows, waitScreen } from './lib/page.js';
import { kPageDir, servePage } from './lib/served.js';

const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];

const served = servePage();

// Waits until the page's origin keeps `count` caches.
const waitCaches = (page, count) => page.evaluate(async ({ count, deadline }) => {
  const end = Date.now() + deadline;
  while ((await caches.keys()).length !== count) {
    if (Date.now() > end) throw new Error(`not ${count} caches`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}, { count, deadline: kDeadline });
const waitWords = (page, pattern) => page.waitForFunction(
  (source) => new RegExp(source).test(document.getElementById('words').textContent), pattern.source,
  { timeout: kDeadline });

test('input methods, AltGr, a soft keyboard and a paste at the name input', async () => {
  const page = await openPage(served.browser, served.server.url);
  const cdp = await page.context().newCDPSession(page);
  let seen = await waitScreen(page, 0, [kNamePrompt], { row: 12, column: 40 });

  // A composition: the drafts are not typed, the committed text once.
  await cdp.send('Input.imeSetComposition', { text: 'a', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.imeSetComposition', { text: 'á', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: 'á' });
  seen = await waitScreen(page, seen, [[12, 40, '\xa0 ']], { column: 41 });

  // AltGr as Ctrl+Alt: the characters it makes, never the break. ć is not
  // in the code page: it is typed as its base letter c; & is typed.
  for (const key of ['ć', '&']) {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', modifiers: 3, key, code: 'KeyC', windowsVirtualKeyCode: 67 });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', modifiers: 3, key, code: 'KeyC', windowsVirtualKeyCode: 67 });
  }
  seen = await waitScreen(page, seen, [[12, 40, '\xa0c& ']], { column: 43 });
  // The plain letter with Ctrl+Alt is still the break's stand-in: checked
  // at the end, once the rest is done.

  // A soft keyboard's Backspace and Enter come as input events on the empty field.
  const edit = (inputType) => page.evaluate((type) => document.getElementById('keys')
    .dispatchEvent(new InputEvent('beforeinput', { inputType: type, cancelable: true, bubbles: true })), inputType);
  await edit('deleteContentBackward');
  seen = await waitScreen(page, seen, [[12, 40, '\xa0c  ']], { column: 42 });

  // A paste arrives whole: far past the 127 a fixed buffer let through, up
  // to the line's 255 characters, and what does not fit beeps.
  await page.keyboard.press('Escape');
  seen = await waitScreen(page, seen, [[12, 40, '  ']], { column: 40 });
  const before = await page.evaluate(() => window.letrdril.bells());
  await page.keyboard.insertText('é'.repeat(300));
  await page.waitForFunction((b) => window.letrdril.bells() > b, before, { timeout: kDeadline });
  await page.waitForTimeout(300);
  const typed = (await rows(page)).join('').split('').filter((c) => c === '\x82').length;
  assert.ok(typed >= 240 && typed <= 255, `${typed} of 300 pasted characters typed`);

  // A letter code page 437 lacks is typed as its base letter; any other
  // character beeps and types nothing.
  await page.keyboard.press('Escape');
  seen = await waitScreen(page, seen, [[12, 40, '  ']], { column: 40 });
  const beforeRefused = await page.evaluate(() => window.letrdril.bells());
  await page.keyboard.insertText('Łucja😀小');
  seen = await waitScreen(page, seen, [[12, 40, 'Lucja  ']], { column: 45 });
  await page.waitForFunction((b) => window.letrdril.bells() >= b + 2, beforeRefused, { timeout: kDeadline });

  await page.keyboard.press('Escape');
  await page.keyboard.type('Jo');
  await edit('insertLineBreak');  // the soft keyboard's Enter ends the input
  seen = await waitScreen(page, seen, [kEnterLetter]);
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', modifiers: 3, key: 'c', code: 'KeyC', windowsVirtualKeyCode: 67 });
  await waitScreen(page, seen, [[16, 30, '*Break*']]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the live region follows the drill; after a stop the keys work the page', async () => {
  const page = await openPage(served.browser, served.server.url);
  assert.equal(await page.getAttribute('#words', 'aria-live'), 'polite');
  let seen = await waitScreen(page, 0, [kNamePrompt], { row: 12, column: 40 });
  await waitWords(page, /^Enter your Name:$/);
  await page.keyboard.type('Ann');
  await page.keyboard.press('Enter');
  seen = await waitScreen(page, seen, [kEnterLetter]);
  await waitWords(page, /^Letter A$/);
  await page.keyboard.type('b');
  await page.keyboard.press('Enter');
  await waitWords(page, /^Letter A\. WRONG$/);
  seen = await waitScreen(page, seen, [kEnterLetter], { row: 16, column: 30 });
  await waitWords(page, /^Letter A$/);
  await page.keyboard.type('a');
  await page.keyboard.press('Enter');
  await waitWords(page, /^Letter A\. RIGHT$/);
  await waitWords(page, /^Letter B$/);
  // A refused line is said too, not only shown.
  await page.keyboard.type('a,b');
  await page.keyboard.press('Enter');
  await waitWords(page, /^Letter B\. Redo from start$/);
  await page.keyboard.press('Control+c');
  await waitWords(page, /^Letter B\. Redo from start\. \*Break\*\. Hit any key to return to system$/);

  // Mid-run, leaving asks first (and staying keeps the run).
  let asked = 0;
  page.on('dialog', (dialog) => {
    if (dialog.type() === 'beforeunload') asked += 1;
    dialog.dismiss();
  });
  await assert.rejects(page.goto('about:blank'));
  assert.equal(asked, 1);
  assert.equal(await page.evaluate(() => window.letrdril.state()), 'running');

  // The key wait ends, and the keys are the page's: the focus on "New run"
  // with a ring to show it, Tab and Shift+Tab between the controls, Enter
  // pressing the one in focus.
  await pressUntilEnded(page);
  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    return { id: element.id, ring: getComputedStyle(element).outlineStyle };
  });
  assert.deepEqual(await focused(), { id: 'new-run', ring: 'solid' });
  await page.keyboard.press('Shift+Tab');
  assert.equal((await focused()).id, 'fullscreen');
  await page.keyboard.press('Tab');
  assert.equal((await focused()).id, 'new-run');
  await page.keyboard.press('Enter');
  await waitScreen(page, seen, [kNamePrompt], { row: 12, column: 40 });
  assert.equal(await page.isVisible('#new-run'), false);
  await waitWords(page, /^Enter your Name:$/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Fullscreen hides the controls, and leaving it takes a while: a run that
// ends in fullscreen still gives the keys to "New run", and Enter starts one.
test('a run that ends in fullscreen gives the keys to New run', async () => {
  const page = await openPage(served.browser, served.server.url);
  const seen = await waitScreen(page, 0, [kNamePrompt], { row: 12, column: 40 });
  await page.click('#fullscreen');
  // Fullscreen, and the keys back on the drill once the keyboard lock is asked for.
  await page.waitForFunction(() => document.fullscreenElement !== null && document.activeElement.id === 'keys',
                             null, { timeout: kDeadline });
  await page.keyboard.type('x');
  await page.keyboard.press('Control+c');
  await waitScreen(page, seen, [[13, 1, 'Hit any key to return to system']]);
  await pressUntilEnded(page);
  await page.waitForFunction(() => document.activeElement.id === 'new-run', null, { timeout: kDeadline });
  assert.equal(await page.evaluate(() => document.fullscreenElement), null);
  assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid');
  await page.keyboard.press('Enter');
  await waitScreen(page, seen, [kNamePrompt], { row: 12, column: 40 });
  await page.close();
});

test('after a run has ended, leaving asks nothing', async () => {
  const page = await openPage(served.browser, served.server.url);
  let seen = await waitScreen(page, 0, [kNamePrompt], { row: 12, column: 40 });
  await page.keyboard.press('Control+c');
  seen = await waitScreen(page, seen, [[13, 1, 'Hit any key to return to system']]);
  await pressUntilEnded(page);
  let asked = 0;
  page.on('dialog', (dialog) => {
    asked += 1;
    dialog.dismiss();
  });
  await page.goto('about:blank');
  assert.equal(asked, 0);
  await page.close();
});

// Colours of one row of a screenshot of the canvas, and the canvas's size.
async function screenshotRow(page, fy) {
  const box = await page.locator('#screen').boundingBox();
  const shot = await page.screenshot({ type: 'png', scale: 'device' });
  return page.evaluate(async ({ png, box, fy }) => {
    const ratio = window.devicePixelRatio;
    const image = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const left = Math.round(box.x * ratio);
    const width = Math.round(box.width * ratio);
    const y = Math.round((box.y + box.height * fy) * ratio);
    const data = context.getImageData(left, y, width, 1).data;
    const pixels = [];
    for (let i = 0; i < width; i += 1) pixels.push([data[i * 4], data[i * 4 + 1], data[i * 4 + 2]]);
    return pixels;
  }, { png: shot.toString('base64'), box, fy });
}

test('sharp at any size: an edge between two cells blends over at most one device pixel', async () => {
  // Whole, fractional below 2x and above it, and on a screen of two device pixels to one.
  for (const [width, height, ratio] of [[720, 620, 1], [1000, 820, 1], [1700, 1340, 1], [900, 760, 2]]) {
    const page = await served.browser.newPage({ viewport: { width, height }, deviceScaleFactor: ratio });
    await page.goto(served.server.url);
    await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running');
    await waitScreen(page, 0, [kNamePrompt]);
    await page.keyboard.type('Al');
    await page.keyboard.press('Enter');
    await waitScreen(page, 0, [kEnterLetter]);
    await page.waitForTimeout(200);
    // A's top row (screen row 4) from the middle of its glyph row: blocks in
    // cells 38 to 42 (light red) on the light grey background.
    const row = await screenshotRow(page, (3 + 0.5) / 25);
    const grey = [0xaa, 0xaa, 0xaa];
    const red = [0xff, 0x55, 0x55];
    const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);
    const cell = row.length / 80;
    const from = Math.floor(35 * cell);
    const to = Math.ceil(44 * cell);
    const mixed = [];
    for (let x = from; x < to; x += 1) {
      if (!same(row[x], grey) && !same(row[x], red)) mixed.push(x);
    }
    // Two edges (blank to block, block to blank): at most one pixel each.
    assert.ok(mixed.length <= 2, `${width}x${height}@${ratio}: blended pixels at ${mixed} (cell ${cell.toFixed(2)} px)`);
    assert.ok(row.slice(from, to).some((p) => same(p, red)), 'the glyph is there');
    await page.close();
  }
});

test('at rest nothing is drawn: the cursor blinks on its own; phones get the screen whole and the hint whole', async () => {
  const page = await openPage(served.browser, served.server.url);
  let seen = await waitScreen(page, 0, [kNamePrompt], { row: 12, column: 40 });
  // The cursor over cell (12, 40): its scan lines 13 and 14, in the cell's
  // colour, blinking 8 frames of 70 a phase as a CSS animation.
  const cursor = () => page.evaluate(() => {
    const element = document.getElementById('cursor');
    const canvas = document.getElementById('screen').getBoundingClientRect();
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    const cell = [canvas.width / 80, canvas.height / 25];
    return { shown: !element.hidden, column: (box.left - canvas.left) / cell[0] + 1, line: (box.top - canvas.top) / (cell[1] / 16),
             lines: box.height / (cell[1] / 16), period: style.animationDuration, colour: style.backgroundColor };
  });
  const at = await cursor();
  assert.equal(at.shown, true);
  assert.ok(Math.abs(at.column - 40) < 0.01 && Math.abs(at.line - (11 * 16 + 13)) < 0.01 && Math.abs(at.lines - 2) < 0.01,
            JSON.stringify(at));
  const period = at.period.endsWith('ms') ? parseFloat(at.period) : parseFloat(at.period) * 1000;
  assert.ok(Math.abs(period - 2 * 8 * 1000 / 70) < 0.01, `the cursor blinks every ${at.period}`);
  const since = await page.evaluate(() => [window.letrdril.paints(), window.letrdril.wakeUps()]);
  await page.waitForTimeout(1500);
  assert.deepEqual(await page.evaluate(() => [window.letrdril.paints(), window.letrdril.wakeUps()]), since);
  // A key: its cell drawn, the cursor one cell on.
  await page.keyboard.type('x');
  seen = await waitScreen(page, seen, [[12, 40, 'x']], { column: 41 });
  assert.ok(Math.abs((await cursor()).column - 41) < 0.01);
  const draws = await page.evaluate((paints) => window.letrdril.draws().slice(-(window.letrdril.paints() - paints)), since[0]);
  assert.deepEqual(draws, [[39 * 9, 11 * 16, 9, 16]]);
  await page.close();

  for (const [width, height, turn] of [[320, 568, true], [568, 320, false]]) {
    const phone = await served.browser.newPage({ viewport: { width, height }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    await phone.goto(served.server.url);
    await phone.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running');
    const layout = await phone.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      const hint = document.getElementById('hint');
      return { width: box.width, height: box.height, bottom: box.bottom,
               turn: getComputedStyle(document.getElementById('turn')).display !== 'none',
               hintCut: hint.scrollWidth > hint.clientWidth, hintBottom: hint.getBoundingClientRect().bottom };
    });
    assert.equal(layout.turn, turn, `${width}x${height}: the hint to turn the phone`);
    assert.equal(layout.hintCut, false, `${width}x${height}: the hint line is cut`);
    if (turn) {
      assert.ok(Math.abs(layout.width - width) < 1, `portrait: the screen is ${layout.width} wide`);
      assert.ok(layout.hintBottom <= height, 'portrait: the hint is in view');
    } else {
      assert.ok(Math.abs(layout.height - height) < 1, `landscape: the screen is ${layout.height} high`);
    }
    await phone.close();
  }
});

test('the app: installable, and after one visit it loads and plays offline', async () => {
  const profile = await mkdtemp(join(tmpdir(), 'letrdril-profile-'));
  const own = await serve(kPageDir);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: kChromium, headless: true, args: kChromiumArgs,
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error' && /Content Security Policy/i.test(message.text())) errors.push(message.text());
    });
    await page.goto(own.url);
    await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running');
    // Opened as people open it, the page keeps no copies of the screens it shows.
    assert.equal(await page.evaluate(() => {
      try { window.letrdril.frames(); return 'kept'; } catch { return 'none'; }
    }), 'none');
    await context.addInitScript(recordScreens);  // from the reload on, for the screens read below
    // The service worker has kept every file.
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      return registration.active.state;
    });
    const cdp = await context.newCDPSession(page);
    await waitCaches(page, 1);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);

    // No network at all: the server gone, the browser offline.
    await own.close();
    await context.setOffline(true);
    await page.reload();
    await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null, { timeout: kDeadline });
    let seen = await waitScreen(page, 0, [kNamePrompt], { row: 12, column: 40 });
    await page.keyboard.type('Off');
    await page.keyboard.press('Enter');
    seen = await waitScreen(page, seen, [kEnterLetter]);
    // The first key started the sound, from the kept files too.
    await page.waitForFunction(() => window.letrdril.sound() === 'running', null, { timeout: kDeadline });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await own.close().catch(() => {});
    await rm(profile, { recursive: true, force: true });
  }
});

test('a new version takes over on a later visit, and a page never mixes files of two versions', async () => {
  const work = await mkdtemp(join(tmpdir(), 'letrdril-versions-'));
  const folder = join(work, 'page');
  await cp(kPageDir, folder, { recursive: true });
  const own = await serve(folder);
  const context = await chromium.launchPersistentContext(join(work, 'profile'), {
    executablePath: kChromium, headless: true, args: kChromiumArgs,
  });
  // The text of the page and of its script as the page was given them, and
  // the caches the worker keeps.
  const given = (page) => page.evaluate(async () => {
    const text = async (name) => (await fetch(name)).text();
    return { html: (await text('index.html')).includes('second version'), script: (await text('page.js')).includes('second version'),
             caches: (await caches.keys()).length };
  });
  const open = async () => {
    const page = await context.newPage();
    await page.goto(own.url);
    await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null, { timeout: kDeadline });
    await page.evaluate(() => navigator.serviceWorker.ready);
    return page;
  };
  try {
    let page = await open();
    await waitCaches(page, 1);
    // The first visit is the worker's at once.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: kDeadline });

    // The second version on the server: two files changed, sw.js written again.
    await appendFile(join(folder, 'index.html'), '<!-- second version -->\n');
    await appendFile(join(folder, 'page.js'), '// second version\n');
    execFileSync('cmake', [`-DPAGE_DIR=${folder}`, `-DTEMPLATE=${join(import.meta.dirname, '../../src/web/sw.js.in')}`,
                           '-P', join(import.meta.dirname, '../../src/web/write_sw.cmake')]);
    // What the first visit fetches later is still its own version's.
    assert.deepEqual(await given(page), { html: false, script: false, caches: 1 });
    // While a page of the first version is open, the second waits, whole.
    await page.reload();
    await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null, { timeout: kDeadline });
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      while (!registration.waiting) await new Promise((resolve) => setTimeout(resolve, 50));
    });
    assert.deepEqual(await given(page), { html: false, script: false, caches: 2 });

    // Once no page of the first version is open, the next visit is the
    // second. (The browser lets the old worker go a moment after its last
    // page has closed: a visit before that is still the first version's.)
    await page.close();
    let second = null;
    for (let visit = 0; visit < 40 && !second; visit += 1) {
      page = await open();
      const files = await given(page);
      if (files.html || files.script) second = files;
      else assert.deepEqual(files, { html: false, script: false, caches: 2 });
      await page.close();
      if (!second) await new Promise((resolve) => setTimeout(resolve, 250));
    }
    assert.ok(second, 'the second version never took over');
    assert.deepEqual(second, { html: true, script: true, caches: 1 });
  } finally {
    await context.close();
    await own.close();
    await rm(work, { recursive: true, force: true });
  }
});

test('the hint line names every key the README says the browser keeps', async () => {
  const readme = (await readFile(join(import.meta.dirname, '../../README.md'), 'utf8')).replace(/\s+/g, ' ');
  const kept = readme.match(/The browser keeps a few keys for itself \(([^)]*)\); the line under the screen says what to use instead/);
  assert.ok(kept, 'the README says which keys the browser keeps');
  const page = await readFile(join(kPageDir, 'index.html'), 'utf8');
  const hint = page.match(/<p id="hint">([^<]*)<\/p>/)[1];
  for (const key of kept[1].split(', ')) assert.ok(hint.includes(key), `the hint line names ${key}: ${hint}`);
});
