// The teacher's page of the real letrdril-server in headless chromium: a
// class of 30 children with a school year of runs each (200), loaded until
// the table is drawn (the first frame after the load), beside its floor
// measured in the same run: the same HTML, style sheet and script served
// as static files by a bare HTTPS server of node's own. Ten rounds,
// interleaved. With --screenshots DIR it also saves the class's page at a
// tablet's and a laptop's size (docs/teacher-tablet.png, teacher-laptop.png).
//   node bench/teacher_bench.mjs SERVER_BINARY PAGE_DIR [--screenshots DIR]
import { createServer, request } from 'node:https';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/web/lib/browser.js';

const [binary, pageDir, ...rest] = process.argv.slice(2);
const shotsAt = rest.indexOf('--screenshots');
const shotsDir = shotsAt >= 0 ? rest[shotsAt + 1] : null;
process.env.LETRDRIL_SERVER_BINARY = binary;
const { addTeacher, spkiHash, startServer } = await import('../tests/web/lib/class-server.js');

const kChildren = 30;
const kRunsEach = 200;
const kRounds = 10;
const kGoalMs = 300;
const kNames = ['Ann', 'Bo', 'Cy', 'Dee', 'Eli', 'Fay', 'Gus', 'Hal', 'Ida', 'Jo', 'Kim', 'Lou', 'Max',
  'Ned', 'Oli', 'Pia', 'Quin', 'Ray', 'Sam', 'Tess', 'Uma', 'Vic', 'Wes', 'Xia', 'Yan', 'Zoe', 'Abe',
  'Bea', 'Cal', 'Dot'];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A POST over HTTPS that trusts the server's own certificate only.
function post(origin, path, body, ca) {
  return new Promise((resolve, reject) => {
    const url = new URL(path, origin);
    const req = request({ host: url.hostname, port: url.port, path: url.pathname, method: 'POST', ca,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } },
    (res) => { let text = ''; res.on('data', (d) => { text += d; }); res.on('end', () => resolve([res.statusCode, text])); });
    req.on('error', reject);
    req.end(body);
  });
}

// Child c's run r: every letter, misses that vary by child, letter and run.
function run(c, r) {
  const hex = (n, width) => n.toString(16).padStart(width, '0');
  const letters = [];
  for (let l = 0; l < 26; ++l) {
    const wrong = (c * 7 + l * 3 + r) % 11 < 7 ? 0 : (c + l + r) % 4;
    letters.push({ letter: l, wrong, put_aside: wrong >= 2, seconds: 1 + ((c + l) % 5) });
  }
  return { run: `${hex(c, 8)}-0000-4000-8000-${hex(r, 12)}`, name: kNames[c], started: 1788000000 + r * 86400,
    front_end: 'page', version: '1.0.0', ended: 'finished', letters };
}

async function seed(origin, code, ca) {
  for (let c = 0; c < kChildren; ++c) {
    for (let first = 0; first < kRunsEach; first += 100) {
      const runs = [];
      for (let r = first; r < Math.min(kRunsEach, first + 100); ++r) runs.push(run(c, r));
      const [status, text] = await post(origin, `/api/classes/${code}/runs`,
        JSON.stringify({ device: `bench-device-${String(c).padStart(8, '0')}`, runs }), ca);
      if (status !== 200) throw new Error(`seeding: ${status} ${text}`);
    }
  }
}

// The time from the navigation's start to the first frame after the load.
async function drawnMs(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector(`table.class-table tbody tr:nth-child(${kChildren})`);
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now()))));
}

const state = await mkdtemp(join(tmpdir(), 'letrdril-teacher-bench-'));
let server;
let floor;
let browser;
try {
  await addTeacher(state, 'teacher', 'a long password');
  server = await startServer(state, pageDir);
  const ca = await readFile(join(state, 'certificate.pem'));
  browser = await launch([`--ignore-certificate-errors-spki-list=${await spkiHash(state)}`]);
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  await page.goto(`${server.origin}/teacher`);
  await page.fill('#name', 'teacher');
  await page.fill('#password', 'a long password');
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  await page.fill('#class-name', '3B');
  await Promise.all([page.waitForNavigation(), page.click('form[action="/teacher/classes"] button')]);
  const code = /\/teacher\/c\/([a-z0-9]+)\//.exec(page.url())[1];
  const classUrl = `${server.origin}/teacher/c/${code}/`;
  const seeded = Date.now();
  await seed(server.origin, code, ca);
  console.log(`seeded ${kChildren} children x ${kRunsEach} runs x 26 letters in ${Date.now() - seeded} ms`);

  // The floor: the class page's bytes as static files.
  const files = new Map();
  for (const path of ['/teacher/teacher.css', '/teacher/teacher.js']) {
    files.set(path, await page.evaluate(async (p) => (await fetch(p)).text(), path));
  }
  files.set('/floor.html', await page.evaluate(async (p) => (await fetch(p)).text(), classUrl));
  const types = { html: 'text/html; charset=utf-8', css: 'text/css', js: 'text/javascript' };
  const key = await readFile(join(state, 'key.pem'));
  floor = createServer({ key, cert: ca }, (req, res) => {
    const body = files.get(req.url);
    if (!body) { res.writeHead(404).end(); return; }
    res.writeHead(200, { 'Content-Type': types[req.url.split('.').pop()], 'Cache-Control': 'no-store' });
    res.end(body);
  });
  await new Promise((resolve) => floor.listen(0, '127.0.0.1', resolve));
  const floorUrl = `https://127.0.0.1:${floor.address().port}/floor.html`;

  const page_ms = [];
  const floor_ms = [];
  await drawnMs(page, classUrl);  // warm: the first query reads the file from disk
  for (let round = 0; round < kRounds; ++round) {
    page_ms.push(await drawnMs(page, classUrl));
    floor_ms.push(await drawnMs(page, floorUrl));
  }
  const ratios = page_ms.map((ms, i) => ms / floor_ms[i]);
  const fmt = (values) => `min ${Math.min(...values).toFixed(1)} / median ${median(values).toFixed(1)} / max ${Math.max(...values).toFixed(1)}`;
  const met = median(page_ms) < kGoalMs;
  console.log(`teacher's page, ${kChildren} x ${kRunsEach} runs, to a drawn table (ms)   ${fmt(page_ms)}   goal < ${kGoalMs}${met ? '' : '  MISSED'}`);
  console.log(`floor: the same bytes as static files (ms)                 ${fmt(floor_ms)}`);
  console.log(`ratio per round                                            ${fmt(ratios)}`);
  console.log(`page size                                                  ${files.get('/floor.html').length} bytes of HTML`);

  if (shotsDir) {
    for (const [name, viewport] of [['tablet', { width: 820, height: 1180 }], ['laptop', { width: 1440, height: 900 }]]) {
      await page.setViewportSize(viewport);
      await page.goto(classUrl, { waitUntil: 'load' });
      await page.screenshot({ path: join(shotsDir, `teacher-${name}.png`) });
    }
    await page.goto(`${classUrl}child?name=Ann`, { waitUntil: 'load' });
    await page.screenshot({ path: join(shotsDir, 'teacher-child.png'), fullPage: true });
    console.log(`screenshots in ${shotsDir}`);
  }
  if (!met) process.exitCode = 1;
} finally {
  await browser?.close();
  floor?.close();
  await server?.stop();
  await rm(state, { recursive: true, force: true });
}
