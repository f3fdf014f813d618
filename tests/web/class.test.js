// The page in a class, against a stand-in class server: opened from the
// class link it sends each run as it grows, each letter once, and not the
// runs made before it was opened from there; a page that drills offline
// (the network cut through CDP) sends its runs, once, when it is back online.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './lib/browser.js';
import { kDeadline, openPage, waitScreen } from './lib/page.js';
import { kPageDir } from './lib/served.js';
import { kCode, kOtherCode, serveClass } from './lib/stand-in-class.js';

const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];
const kRightTop = String.fromCharCode(210, 196, 183, 32, 32, 210);

let server;
let browser;
before(async () => {
  assert.ok(kPageDir, 'LETRDRIL_PAGE_DIR names the built page folder');
  server = await serveClass(kPageDir);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Types the name, then answers the first `count` letters right.
async function drill(page, name, count) {
  let seen = await waitScreen(page, 0, [kNamePrompt]);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  for (let letter = 0; letter < count; letter += 1) {
    seen = await waitScreen(page, seen, [kEnterLetter, [15, 12, name.toUpperCase()]],
                            { visible: true, row: 16, column: 30 });
    await page.keyboard.type(String.fromCharCode(97 + letter));
    await page.keyboard.press('Enter');
    seen = await waitScreen(page, seen, [[21, 32, kRightTop]]);
  }
  await page.waitForFunction(() => window.letrdrilProgress.pending() === 0, null, { timeout: kDeadline });
}

async function arrived(name, done) {
  const giveUp = Date.now() + kDeadline;
  for (;;) {
    const run = [...server.runs.values()].find((kept) => kept.name === name);
    if (run && done(run)) return run;
    assert.ok(Date.now() < giveUp, `${name}'s run did not arrive`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function postedOnce(run) {
  const uuid = [...server.runs.entries()].find(([, kept]) => kept === run)[0];
  for (const [key, times] of server.letterPosts) {
    if (key.startsWith(`${uuid}/`)) assert.equal(times, 1, `letter ${key} posted ${times} times`);
  }
}

// A record as the page of schema 1 kept it: one run of "Older".
async function keepSchemaOneRecord(context) {
  const page = await context.newPage();
  await page.goto(`${server.origin}/icon.svg`);  // the origin, without the page
  await page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('letrdril-progress', 1);
    request.onupgradeneeded = () => {
      const runs = request.result.createObjectStore('runs', { keyPath: 'id', autoIncrement: true });
      runs.createIndex('name', 'name');
      runs.add({ name: 'Older', codes: new Uint8Array([79]), started: 1, frontEnd: 'page', version: '1',
                 ended: 'finished', letters: new Float64Array([0, 1, 0, 2.5]) });
    };
    request.onsuccess = () => { request.result.close(); resolve(); };
    request.onerror = () => reject(request.error);
  }));
  await page.close();
}

test('opened from the class link, each run is sent as it grows, once; runs made before are not', async () => {
  const context = await browser.newContext();
  await keepSchemaOneRecord(context);
  const page = await openPage(context, `${server.origin}/`);
  await drill(page, 'Old', 1);
  await page.goto(server.link);  // Old's run ends (a hang-up) at home
  await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null,
                             { timeout: kDeadline });
  await drill(page, 'Ann', 3);
  const ann = await arrived('Ann', (run) => run.letters.size === 3);
  assert.equal(ann.ended, 'unknown');
  await page.reload();  // the page hidden: Ann's run ends as a hang-up
  await arrived('Ann', (run) => run.ended === 'hang-up');
  assert.deepEqual([...server.runs.values()].map((run) => run.name), ['Ann']);
  assert.equal(ann.frontEnd, 'page');
  assert.match(ann.device, /^[A-Za-z0-9_-]{16,64}$/);
  assert.deepEqual([...ann.letters.keys()].sort(), [0, 1, 2]);
  postedOnce(ann);
  // The run kept before the upgrade got a UUID of its own, and stayed home.
  const kept = await page.evaluate(() => new Promise((resolve) => {
    indexedDB.open('letrdril-progress').onsuccess = (event) => {
      event.target.result.transaction('runs').objectStore('runs').getAll().onsuccess = (got) => {
        resolve(got.target.result.map(({ name, uuid }) => ({ name, uuid })));
      };
    };
  }));
  assert.deepEqual(kept.map(({ name }) => name), ['Older', 'Old', 'Ann']);
  assert.equal(new Set(kept.map(({ uuid }) => uuid)).size, 3);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a page drilling offline sends its runs once it is back online, once', async () => {
  const context = await browser.newContext();
  const page = await openPage(context, server.link);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  const network = (offline) => cdp.send('Network.emulateNetworkConditions',
                                        { offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await network(true);
  await drill(page, 'Kim', 2);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.ok(![...server.runs.values()].some((run) => run.name === 'Kim'), 'nothing is sent offline');
  await network(false);
  const kim = await arrived('Kim', (run) => run.letters.size === 2);
  postedOnce(kim);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('runs waiting for one class go to it when the page is opened from another class', async () => {
  const context = await browser.newContext();
  // The first class cannot be reached while the page is opened from it.
  const api = /\/api\/classes\//;
  await context.route(api, (route) => route.abort());
  const page = await openPage(context, server.link);
  await drill(page, 'Lea', 2);
  await page.goto(server.otherLink);  // Lea's run ends as a hang-up, still waiting
  await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null,
                             { timeout: kDeadline });
  await context.unroute(api);
  await drill(page, 'Max', 1);
  const lea = await arrived('Lea', (run) => run.letters.size === 2 && run.ended === 'hang-up');
  const max = await arrived('Max', (run) => run.letters.size === 1);
  assert.equal(lea.code, kCode);
  assert.equal(max.code, kOtherCode);
  postedOnce(lea);
  postedOnce(max);
  assert.deepEqual(page.errors, []);
  await context.close();
});
