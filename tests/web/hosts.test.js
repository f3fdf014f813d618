// The page where schools and families put it: over plain http from a LAN
// name (no secure context: no worklet, no service worker), from a host that
// sends the module with the wrong type, in a browser that gives no audio;
// and the sound switched off and on again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { kChromium, kChromiumArgs } from './lib/browser.js';
import { kDeadline, openPage, waitScreen } from './lib/page.js';
import { kPageDir, servePage } from './lib/served.js';
import { serve } from '../../scripts/web_server.mjs';
import { readFileSync } from 'node:fs';

const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const status = (page) => page.textContent('#status');

const served = servePage();

// A name, then a wrong answer to A: the sweep, and A asked again.
async function wrongAnswer(page) {
  await page.keyboard.type('ann\rx\r');
  await page.waitForFunction(() => window.letrdril.words().endsWith('WRONG'), null, { timeout: kDeadline });
  await page.waitForFunction(() => window.letrdril.words() === 'Letter A', null, { timeout: kDeadline });
}

test('over plain http from a LAN name: the tones through buffers, and one line on offline use', async () => {
  const browser = await chromium.launch({
    executablePath: kChromium, headless: true,
    args: [...kChromiumArgs, '--host-resolver-rules=MAP school.test 127.0.0.1'],
  });
  try {
    const url = served.server.url.replace('127.0.0.1', 'school.test');
    const page = await openPage(browser, url);
    assert.equal(await page.evaluate(() => window.isSecureContext), false);
    assert.match(await status(page), /Offline use and installing need a secure context: this page came over plain http/);
    await wrongAnswer(page);
    assert.equal(await page.evaluate(() => window.letrdril.sound()), 'running');
    assert.equal(await page.evaluate(() => window.letrdril.tones()), 27);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});

test('the module sent as application/octet-stream still runs; bytes that are no module name the type', async () => {
  const wasm = readFileSync(`${kPageDir}/letrdril.wasm`);
  const wrongType = await serve(kPageDir, { overrides: new Map([
    ['/letrdril.wasm', { type: 'application/octet-stream', body: wasm }]]) });
  const notAModule = await serve(kPageDir, { overrides: new Map([
    ['/letrdril.wasm', { type: 'text/html', body: '<html>Not found</html>' }]]) });
  try {
    const page = await openPage(served.browser, wrongType.url);
    await waitScreen(page, 0, [kNamePrompt]);
    await page.close();

    const broken = await served.browser.newPage();
    await broken.goto(notAModule.url);
    await broken.waitForFunction(() => document.getElementById('status').textContent !== '', null,
                                 { timeout: kDeadline });
    assert.match(await status(broken), /the server sends letrdril\.wasm as "text\/html", not as "application\/wasm"/);
    await broken.close();
  } finally {
    await wrongType.close();
    await notAModule.close();
  }
});

test('a browser that gives the page no audio: the drill runs on, and the status line says why', async () => {
  const context = await served.browser.newContext();
  await context.addInitScript(() => { delete window.AudioContext; });
  const page = await openPage(context, served.server.url);
  await wrongAnswer(page);
  assert.match(await status(page), /^There is no sound: this browser gives the page no audio/);
  await context.close();
});

test('the sound switched off by keyboard: announced, remembered, no tone, the same drill', async () => {
  const context = await served.browser.newContext();
  const page = await openPage(context, served.server.url);
  await waitScreen(page, 0, [kNamePrompt]);
  await page.focus('#sound');
  await page.keyboard.press('Enter');
  assert.equal(await status(page), 'Sound off.');
  assert.equal(await page.getAttribute('#sound', 'aria-pressed'), 'false');
  // Kept in this browser: off again after a reload.
  await page.reload();
  await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null,
                             { timeout: kDeadline });
  assert.equal(await page.textContent('#sound'), 'Sound: off');
  await page.focus('#keys');
  const started = Date.now();
  await wrongAnswer(page);
  // The sweep's 1.8 s and the pause's second pass all the same, in silence.
  assert.ok(Date.now() - started > 2500, `${Date.now() - started} ms`);
  assert.equal(await page.evaluate(() => window.letrdril.tones()), 0);
  await page.click('#sound');
  assert.equal(await status(page), 'Sound on.');
  await context.close();
});
