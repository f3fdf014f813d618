// A class on the real letrdril-server, in chromium: three pages (each a
// browser profile of its own: three devices) opened from the class link
// drill at once; the server is killed with SIGKILL while they drill on, and
// restarted; their queued runs arrive, every letter once, and the teacher's
// page shows each child's cells. The browser trusts the server's own key
// alone (an SPKI pin), not every certificate.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from './lib/browser.js';
import { kDeadline, openPage, waitScreen } from './lib/page.js';
import { kPageDir } from './lib/served.js';
import { addTeacher, kServerBinary, spkiHash, startServer } from './lib/class-server.js';

const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];
const kRightTop = String.fromCharCode(210, 196, 183, 32, 32, 210);
const kPassword = 'a long password';

let state;
let server;
let browser;
before(async () => {
  assert.ok(kPageDir, 'LETRDRIL_PAGE_DIR names the built page folder');
  assert.ok(kServerBinary, 'LETRDRIL_SERVER_BINARY names letrdril-server');
  state = await mkdtemp(join(tmpdir(), 'letrdril-classroom-'));
  await addTeacher(state, 'teacher', kPassword);
  server = await startServer(state, kPageDir);
  browser = await launch([`--ignore-certificate-errors-spki-list=${await spkiHash(state)}`]);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  await rm(state, { recursive: true, force: true });
});

// Logs in, unless the session is still there (it is kept in the server's
// database, so it outlives a restart).
async function logIn(page) {
  await page.goto(`${server.origin}/teacher`);
  if (!(await page.$('#password'))) return;
  await page.fill('#name', 'teacher');
  await page.fill('#password', kPassword);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

// The drill from its name to the RIGHT of each letter in `letters`.
async function typeName(page, name) {
  const seen = await waitScreen(page, 0, [kNamePrompt]);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  return seen;
}
async function answer(page, seen, name, letter) {
  let at = await waitScreen(page, seen, [kEnterLetter, [15, 12, name.toUpperCase()]],
                            { visible: true, row: 16, column: 30 });
  await page.keyboard.type(letter);
  await page.keyboard.press('Enter');
  at = await waitScreen(page, at, [[21, 32, kRightTop]]);
  return at;
}

// The class's CSV rows as objects, through the teacher's session.
async function classRows(teacher, code) {
  const csv = await teacher.evaluate(async (path) => (await fetch(path)).text(), `/teacher/c/${code}/class.csv`);
  const [head, ...lines] = csv.trim().split('\r\n');
  const columns = head.split(',');
  return lines.map((line) => Object.fromEntries(line.split(',').map((cell, i) => [columns[i], cell])));
}

test('three pages drill in one class, through a server killed and restarted; the teacher sees their cells', async () => {
  const teacherContext = await browser.newContext();
  const teacher = await teacherContext.newPage();
  await logIn(teacher);
  await teacher.fill('#class-name', '3B');
  await Promise.all([teacher.waitForNavigation(), teacher.click('form[action="/teacher/classes"] button')]);
  const link = await teacher.getAttribute('a.link', 'href');
  const code = /\/c\/([a-z0-9]{10})\/$/.exec(link)[1];
  assert.equal(link, `${server.origin}/c/${code}/`);

  const children = ['Ann', 'Bo', 'Cy'];
  const devices = await Promise.all(children.map(async (name) => {
    const context = await browser.newContext();
    const page = await openPage(context, link);
    return { name, context, page, seen: await typeName(page, name) };
  }));
  // A and B, sent as they are answered; then each letter's rows are there.
  for (const letter of ['a', 'b']) {
    await Promise.all(devices.map(async (device) => {
      device.seen = await answer(device.page, device.seen, device.name, letter);
    }));
  }
  const giveUp = Date.now() + kDeadline;
  while ((await classRows(teacher, code)).filter((row) => row.letter).length < 6) {
    assert.ok(Date.now() < giveUp, 'the first letters did not arrive');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }

  // The server dies; C and D are answered meanwhile, and wait on the devices.
  await server.kill();
  for (const letter of ['c', 'd']) {
    await Promise.all(devices.map(async (device) => {
      device.seen = await answer(device.page, device.seen, device.name, letter);
    }));
  }
  server = await startServer(state, kPageDir, server.port);
  await logIn(teacher);
  let rows = [];
  for (;;) {
    rows = await classRows(teacher, code);
    if (rows.filter((row) => row.letter).length >= 12) break;
    assert.ok(Date.now() < giveUp + kDeadline, `the queued letters did not arrive: ${rows.length} rows`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  // Every letter once, each child on a device of its own.
  const letters = rows.filter((row) => row.letter).map((row) => `${row.child}/${row.letter}`).sort();
  assert.deepEqual(letters, children.flatMap((name) => ['A', 'B', 'C', 'D'].map((l) => `${name.toUpperCase()}/${l}`)).sort());
  assert.equal(new Set(rows.map((row) => row.device)).size, 3);

  // The teacher's table: a row per child, a coloured cell for A to D.
  await teacher.goto(`${server.origin}/teacher/c/${code}/`);
  const table = await teacher.$$eval('table.class-table tbody tr', (trs) => trs.map((tr) => ({
    child: tr.querySelector('th').textContent.toUpperCase(),
    cells: [...tr.querySelectorAll('td')].slice(2, 28).map((td) => td.className),
  })));
  assert.deepEqual(table.map((row) => row.child).sort(), children.map((name) => name.toUpperCase()).sort());
  for (const row of table) {
    assert.deepEqual(row.cells.slice(0, 4).map((name) => name.startsWith('c')), [true, true, true, true], row.child);
    assert.ok(row.cells.slice(4).every((name) => name === 'none'), row.child);
  }
  for (const device of devices) {
    assert.deepEqual(device.page.errors, []);
    await device.context.close();
  }
  await teacherContext.close();
});
