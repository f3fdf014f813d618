// The page's progress record in headless chromium: runs kept in the
// browser's storage as they happen (through a killed browser and a reload),
// the report on the canvas and its CSV download, Forget, and a browser that
// keeps no storage. Each test has a browser context of its own, so its
// storage starts empty and lasts across its pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchWithProfile } from './lib/browser.js';
import { kDeadline, openPage, pageModules, pressUntilEnded, rows, waitScreen } from './lib/page.js';
import { servePage } from './lib/served.js';

const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];
const kRightTop = String.fromCharCode(210, 196, 183, 32, 32, 210);
const kWrongTop = String.fromCharCode(183, 32, 32, 214, 32, 210);
const kDay = 86400;
const kDec1 = 1796083200;  // 2026-12-01T00:00:00Z

const served = servePage({ overrides: pageModules('progress-store.js') });

const kContextOptions = { viewport: { width: 960, height: 800 }, acceptDownloads: true };
const newContext = () => served.browser.newContext(kContextOptions);

const letterScreen = (page, since, name) =>
  waitScreen(page, since, [kEnterLetter, [15, 12, name]], { visible: true, row: 16, column: 30 });

// Types an answer and waits for its banner.
async function answer(page, since, text, banner) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  return waitScreen(page, since, [[21, banner === 'right' ? 32 : 30, banner === 'right' ? kRightTop : kWrongTop]]);
}

// The store as the page keeps it, read through the page's own module.
const history = (page) => page.evaluate(async () => {
  const { ProgressStore, lettersOf } = await import('./progress-store.js');
  const runs = await new ProgressStore().history();
  return runs.map((run) => ({ ...run, codes: Array.from(run.codes), letters: lettersOf(run) }));
});

const settled = (page) => page.waitForFunction(() => window.letrdrilProgress.pending() === 0, null,
                                               { timeout: kDeadline });

// Ann's three runs (her name typed in three ways, one run ended by a break at
// C, which was never answered) and a run of "Bo, the "quick"" whose tab died
// during A: written through the page's store as the page writes a run.
async function seedFixture(page) {
  await page.evaluate(async ({ kDec1, kDay }) => {
    const { ProgressStore } = await import('./progress-store.js');
    const store = new ProgressStore();
    const runs = [
      ['ann', kDec1 + 3600, 'finished', [[0, 2, false, 4.5], [1, 0, false, 1.25], [16, 4, true, 30]], []],
      ['Bo, the "quick"', kDec1 + kDay, null, [], []],
      ['Ann', kDec1 + 2 * kDay, 'break', [[0, 1, false, 2], [1, 1, false, 3]], [[2, 0, false]]],
      ['ANN', kDec1 + 3 * kDay + 59, 'finished', [[0, 0, false, 1], [16, 2, true, 9.999]], []],
    ];
    for (const [name, started, ended, letters, unanswered] of runs) {
      const writes = [store.startRun({ codes: new TextEncoder().encode(name), name, started, version: '1.0.0' })];
      for (const [letter, misses, putAside, seconds] of letters) {
        writes.push(store.letter({ letter, misses, putAside, seconds }));
      }
      // A run without an end: its tab died.
      if (ended) writes.push(store.endRun(ended, unanswered.map(([letter, misses, putAside]) => ({ letter, misses, putAside }))));
      await Promise.all(writes);
      store.run = null;
    }
    if (store.failure) throw new Error(store.failure);
  }, { kDec1, kDay });
}

// The CSV begins with a byte order mark, for the spreadsheet it is saved for.
const kFixtureCsv =
  '\ufeffrun,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds\r\n' +
  '1,ann,2026-12-01T01:00:00Z,page,1.0.0,finished,A,2,no,4.500\r\n' +
  '1,ann,2026-12-01T01:00:00Z,page,1.0.0,finished,B,0,no,1.250\r\n' +
  '1,ann,2026-12-01T01:00:00Z,page,1.0.0,finished,Q,4,yes,30.000\r\n' +
  '2,"Bo, the ""quick""",2026-12-02T00:00:00Z,page,1.0.0,unknown,,,,\r\n' +
  '3,Ann,2026-12-03T00:00:00Z,page,1.0.0,break,A,1,no,2.000\r\n' +
  '3,Ann,2026-12-03T00:00:00Z,page,1.0.0,break,B,1,no,3.000\r\n' +
  '3,Ann,2026-12-03T00:00:00Z,page,1.0.0,break,C,0,no,\r\n' +
  '4,ANN,2026-12-04T00:00:59Z,page,1.0.0,finished,A,0,no,1.000\r\n' +
  '4,ANN,2026-12-04T00:00:59Z,page,1.0.0,finished,Q,2,yes,9.999\r\n';

// Opens the report from the keyboard: the Progress button reached, then Enter.
async function openReport(page) {
  const since = await page.evaluate(() => window.letrdril.shown());
  await page.focus('#progress');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.letrdrilProgress.shown(), null, { timeout: kDeadline });
  return since;
}

async function downloadCsv(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#progress-csv')]);
  assert.equal(download.suggestedFilename(), 'letrdril-progress.csv');
  return readFile(await download.path(), 'utf8');
}

test('runs are kept as they happen: through a killed browser (unknown) and a reload (hang-up)', async () => {
  const profile = await mkdtemp(join(tmpdir(), 'letrdril-profile-'));
  try {
    let context = await launchWithProfile(profile, kContextOptions);
    const page = await openPage(context, served.server.url);
    let seen = await waitScreen(page, 0, [kNamePrompt]);
    await page.keyboard.type('Kim');
    await page.keyboard.press('Enter');
    seen = await letterScreen(page, seen, 'KIM');
    assert.ok(await page.isDisabled('#progress'), 'no report while a run is in progress');
    seen = await answer(page, seen, 'a', 'right');
    // B wrong twice; the third answer waits while C is drilled, then is judged.
    seen = await letterScreen(page, seen, 'KIM');
    seen = await answer(page, seen, 'x', 'wrong');
    seen = await letterScreen(page, seen, 'KIM');
    seen = await answer(page, seen, 'y', 'wrong');
    seen = await letterScreen(page, seen, 'KIM');
    await page.keyboard.type('b');
    await page.keyboard.press('Enter');
    seen = await letterScreen(page, seen, 'KIM');  // C's screen
    seen = await answer(page, seen, 'c', 'right');
    seen = await waitScreen(page, seen, [[21, 32, kRightTop]]);  // B's judgement over C's screen
    seen = await letterScreen(page, seen, 'KIM');  // D
    await settled(page);
    assert.deepEqual(page.errors, []);
    // The browser dies: no page hide, no end written.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Browser.crash').catch(() => {});
    await context.close().catch(() => {});

    context = await launchWithProfile(profile, kContextOptions);
    const again = await openPage(context, served.server.url);
    let [kim] = await history(again);
    assert.deepEqual({ ...kim, started: 0, version: '', uuid: '' }, {
      id: 1, name: 'Kim', codes: [75, 105, 109], started: 0, frontEnd: 'page', version: '', uuid: '', ended: 'unknown',
      letters: [{ letter: 0, misses: 0, putAside: false, seconds: kim.letters[0].seconds },
                { letter: 2, misses: 0, putAside: false, seconds: kim.letters[1].seconds },
                { letter: 1, misses: 2, putAside: true, seconds: kim.letters[2].seconds }],
    });
    assert.match(kim.version, /^\d+\.\d+\.\d+$/);
    assert.match(kim.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.ok(Math.abs(kim.started - Date.now() / 1000) < 600, `started ${kim.started}`);
    // B's seconds run from its first screen, through both wrong answers and C.
    assert.ok(kim.letters.every((l) => l.seconds > 0) && kim.letters[2].seconds > kim.letters[1].seconds + 2,
              JSON.stringify(kim.letters));

    // A second run, its tab reloaded at B: the page's end, as a hang-up, with
    // B drilled but never answered.
    seen = await waitScreen(again, 0, [kNamePrompt]);
    await again.keyboard.type('Bo');
    await again.keyboard.press('Enter');
    seen = await letterScreen(again, seen, 'BO');
    seen = await answer(again, seen, 'a', 'right');
    seen = await letterScreen(again, seen, 'BO');
    await settled(again);
    await again.reload();
    await again.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null,
                                { timeout: kDeadline });
    const runs = await history(again);
    assert.equal(runs.length, 2);
    [kim] = runs;
    assert.equal(kim.ended, 'unknown');
    assert.equal(runs[1].ended, 'hang-up');
    assert.deepEqual(runs[1].letters.map(({ letter, misses, seconds }) => [letter, misses, seconds === null]),
                     [[0, 0, false], [1, 0, true]]);
    assert.deepEqual(again.errors, []);
    await context.close();
  } finally {
    await rm(profile, { recursive: true, force: true });
  }
});

test('Progress from the keyboard: the report on the canvas, its CSV download, nothing sent', async () => {
  const context = await newContext();
  const page = await openPage(context, served.server.url);
  await waitScreen(page, 0, [kNamePrompt]);
  await page.keyboard.type('Cy');
  await seedFixture(page);
  const requests = [];
  context.on('request', (request) => requests.push(`${request.method()} ${request.url()}`));

  let seen = await openReport(page);
  seen = await waitScreen(page, seen, [[2, 3, 'PLAYERS'], [4, 4, 'ANN'], [5, 4, 'Bo, the "quick"']]);
  assert.deepEqual(await page.evaluate(() => window.letrdril.cell(4, 4)), { code: 65, attribute: 0x17 });
  // The list's keys: Down to Bo, Up back to Ann, Enter shows her report.
  await page.keyboard.press('ArrowDown');
  seen = await waitScreen(page, seen, [[5, 4, 'Bo']]);
  assert.equal((await page.evaluate(() => window.letrdril.cell(5, 4))).attribute, 0x17);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  seen = await waitScreen(page, seen, [[2, 3, 'PLAYER ANN'], [3, 3, '3 RUNS, 2026-12-01 TO 2026-12-04'],
                                       [22, 3, 'HARDEST Q  A  B'], [23, 3, 'RUN DATES 12-01 12-03 12-04']]);
  // Q's bars in Q's colour (red on grey), full for the average of 3 misses,
  // shaded for the last run's 2, so the average's bar is the taller.
  const bar = (column, code) => page.evaluate(([column, code]) => {
    const cells = [];
    for (let row = 5; row <= 18; row += 1) cells.push(window.letrdril.cell(row, column));
    const filled = cells.filter((cell) => cell.code === code);
    return { rows: filled.length, colours: [...new Set(filled.map((cell) => cell.attribute))],
             bottom: cells[cells.length - 1].code === code };
  }, [column, code]);
  const [average, last] = [await bar(51, 219), await bar(52, 177)];
  assert.deepEqual([average.colours, last.colours, average.bottom, last.bottom], [[0x74], [0x74], true, true]);
  assert.ok(average.rows > last.rows && last.rows > 0, JSON.stringify([average, last]));
  assert.ok(await page.isVisible('#forget'));
  // The same report as a real table for screen readers: a row a letter, the
  // figures of the screen as text.
  const table = await page.evaluate(() => {
    const element = document.querySelector('#report-table table');
    return { caption: element.caption.textContent,
             rows: [...element.rows].map((row) => [...row.cells].map((cell) => cell.textContent)) };
  });
  assert.equal(table.caption, 'Progress of ANN: 3 runs, 2026-12-01 to 2026-12-04; the last run ended: '
                              + 'finished; hardest letters: Q, A, B.');
  assert.equal(table.rows.length, 27);
  assert.deepEqual(table.rows[17], ['Q', '3.00', '2']);

  assert.equal(await downloadCsv(page), kFixtureCsv);

  // A key goes back to the list, Esc leaves: the drill's screen is back as
  // it was, with the name typed so far, and the drill has the keys again.
  await page.focus('#keys');
  await page.keyboard.press('Space');
  seen = await waitScreen(page, seen, [[2, 3, 'PLAYERS']]);
  assert.deepEqual(await page.$$eval('#report-table tbody tr', (rows) => rows.map((row) => row.cells[0].textContent)),
                   ['ANN', 'Bo, the "quick"']);
  await page.keyboard.press('Escape');
  seen = await waitScreen(page, seen, [[12, 20, 'Enter your Name:  ? Cy']], { visible: true, row: 12, column: 42 });
  assert.equal(await page.evaluate(() => window.letrdrilProgress.shown()), false);
  assert.ok(await page.isHidden('#progress-csv'));
  await page.keyboard.type('d');
  await waitScreen(page, seen, [[12, 38, '? Cyd']]);

  // Only the page's own files were asked for, and nothing was sent anywhere.
  assert.deepEqual(requests.filter((r) => !r.startsWith(`GET ${served.server.url}`) && !r.startsWith('GET blob:')), []);
  assert.deepEqual(page.errors, []);
  await context.close();
});

// The ids in the `sent` store (what a class acknowledged of each run).
const sentIds = (page) => page.evaluate(() => new Promise((resolve) => {
  indexedDB.open('letrdril-progress').onsuccess = (event) => {
    event.target.result.transaction('sent').objectStore('sent').getAllKeys().onsuccess = (got) => {
      resolve(got.target.result);
    };
  };
}));

// What a class acknowledged, through the store as the class's sender marks it.
const mark = (page, ids) => page.evaluate(async (marked) => {
  const { ProgressStore } = await import('./progress-store.js');
  await new ProgressStore().mark(marked.map((id) => ({ id, acked: 'finished', letters: 1 })));
}, ids);

test('Forget deletes one player\'s records once confirmed, and they stay gone', async () => {
  const context = await newContext();
  const page = await openPage(context, served.server.url);
  await seedFixture(page);
  // Every run acknowledged by a class; a mark for a run that is not kept
  // (an answer after its Forget) leaves nothing.
  await mark(page, [1, 2, 3, 4, 99]);
  assert.deepEqual(await sentIds(page), [1, 2, 3, 4]);
  // And one left behind by a Forget of an earlier page, for a run long gone.
  await page.evaluate(() => new Promise((resolve) => {
    indexedDB.open('letrdril-progress').onsuccess = (event) => {
      const t = event.target.result.transaction('sent', 'readwrite');
      t.objectStore('sent').put({ id: 98, acked: 'finished', letters: 0 });
      t.oncomplete = resolve;
    };
  }));
  let seen = await openReport(page);
  await page.keyboard.press('Enter');
  seen = await waitScreen(page, seen, [[2, 3, 'PLAYER ANN']]);
  assert.equal(await page.textContent('#forget'), 'Forget ANN');

  // Asked, and kept: Esc on the question.
  await page.click('#forget');
  assert.match(await page.textContent('#forget-question'), /ANN/);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('forget-dialog').open);
  assert.equal((await history(page)).length, 4);

  // Asked, and forgotten: every run of the player, whatever the case typed.
  await page.click('#forget');
  await page.click('#forget-confirm');
  seen = await waitScreen(page, seen, [[2, 3, 'PLAYERS'], [4, 4, 'Bo, the "quick"'], [5, 4, '   ']]);
  assert.match(await page.textContent('#status'), /ANN are forgotten/);
  assert.deepEqual((await history(page)).map((run) => run.name), ['Bo, the "quick"']);
  assert.deepEqual(await sentIds(page), [2], 'what a class acknowledged goes with the runs');
  assert.equal(await downloadCsv(page),
               '\ufeffrun,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds\r\n' +
               '2,"Bo, the ""quick""",2026-12-02T00:00:00Z,page,1.0.0,unknown,,,,\r\n');

  await page.reload();
  await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running', null,
                             { timeout: kDeadline });
  assert.deepEqual((await history(page)).map((run) => run.name), ['Bo, the "quick"']);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a browser that keeps no storage: the drill runs on, and the page says nothing was kept', async () => {
  const context = await newContext();
  await context.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', {
      get() { throw new DOMException('storage is off', 'SecurityError'); },
    });
  });
  const page = await openPage(context, served.server.url);
  let seen = await waitScreen(page, 0, [kNamePrompt]);
  await page.keyboard.type('Al');
  await page.keyboard.press('Enter');
  seen = await letterScreen(page, seen, 'AL');
  seen = await answer(page, seen, 'a', 'right');
  seen = await letterScreen(page, seen, 'AL');
  await page.keyboard.press('Control+c');
  seen = await waitScreen(page, seen, [[17, 1, 'Hit any key to return to system']]);
  await pressUntilEnded(page);
  assert.match(await page.textContent('#status'),
               /^The run has ended\. The progress was not kept: this browser keeps no storage for the page\.$/);
  // After the run the keys are the page's: Tab from "New run" reaches Progress,
  // Enter shows the (empty) report, Esc gives the last screen back.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'progress');
  await page.keyboard.press('Enter');
  seen = await waitScreen(page, seen, [[11, 31, 'NO PROGRESS KEPT YET']]);
  await page.keyboard.press('Escape');
  await waitScreen(page, seen, [[17, 1, 'Hit any key to return to system']]);
  assert.deepEqual(page.errors, []);
  await context.close();
});
