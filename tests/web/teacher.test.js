// The teacher's journey on the real letrdril-server in Firefox ESR and
// WebKitGTK (Chromium's class is in classroom.test.js), each trusting the
// server's own certificate as that engine allows: Firefox a profile whose
// NSS store holds it, WebKitGTK its driver's certificate for the host. Log
// in, make a class, see its link and QR code; three devices (browsers of
// their own) drill in the class; the table, a child's report, the class's
// CSV; Forget a child; Delete the class.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { kPageDir } from './lib/served.js';
import { addTeacher, kServerBinary, startServer } from './lib/class-server.js';
import { engineNamed, until } from './lib/engines.js';

const kPassword = 'a long password';
const kRightTop = String.fromCharCode(210, 196, 183, 32, 32, 210);

// The drill's screen now: the row `row` (1-based) holds `text` at `column`.
const shows = ([row, column, text]) => window.letrdril.rows()[row - 1].substr(column - 1, text.length) === text;

// A child's device: the class link, the name, then A and B right.
async function drill(page, link, name) {
  await page.goto(link);
  await until(page, () => window.letrdril && window.letrdril.state() === 'running', undefined, 'the drill');
  await until(page, shows, [12, 20, 'Enter your Name:  ? '], 'the title');
  await page.type(`${name}\n`);
  for (const letter of ['a', 'b']) {
    await until(page, shows, [16, 12, 'ENTER LETTER =  ?  '], `the input for ${letter}`);
    await page.type(`${letter}\n`);
    await until(page, shows, [21, 32, kRightTop], `RIGHT for ${letter}`);
  }
}

for (const engineSpec of ['Firefox ESR', 'WebKitGTK'].map(engineNamed)) {
  test(`${engineSpec.name}: the teacher's journey`, async () => {
    assert.ok(kPageDir, 'LETRDRIL_PAGE_DIR names the built page folder');
    assert.ok(kServerBinary, 'LETRDRIL_SERVER_BINARY names letrdril-server');
    const state = await mkdtemp(join(tmpdir(), 'letrdril-teacher-'));
    let server;
    let engine;
    try {
      await addTeacher(state, 'teacher', kPassword);
      server = await startServer(state, kPageDir);
      engine = await engineSpec.start({ certificate: join(state, 'certificate.pem') });
      const teacher = await engine.browser({ width: 1024, height: 768 });
      await teacher.goto(`${server.origin}/teacher`);
      await teacher.fill('#name', 'teacher');
      await teacher.fill('#password', kPassword);
      await teacher.follow('button[type=submit]');
      assert.equal(await teacher.evaluate(() => document.title), 'Your classes - letrdril');
      await teacher.fill('#class-name', '3B');
      await teacher.follow('form[action="/teacher/classes"] button');
      const joining = await teacher.evaluate(() => {
        const qr = document.querySelector('img.qr');
        return { link: document.querySelector('a.link').href, qr: qr.complete && qr.naturalWidth > 0 };
      });
      const code = /\/c\/([a-z0-9]{10})\/$/.exec(joining.link)?.[1];
      assert.equal(joining.link, `${server.origin}/c/${code}/`);
      assert.ok(joining.qr, 'the QR code is shown');

      // Three devices at once, each a browser of its own.
      const children = ['Ann', 'Bo', 'Cy'];
      const devices = await Promise.all(children.map(() => engine.browser()));
      await Promise.all(devices.map((device, i) => drill(device, joining.link, children[i])));
      const classUrl = `${server.origin}/teacher/c/${code}/`;
      const table = await until(teacher, async (url) => {
        const html = await (await fetch(url, { cache: 'no-store' })).text();
        const rows = [...new DOMParser().parseFromString(html, 'text/html').querySelectorAll('table.class-table tbody tr')]
          .map((tr) => [tr.querySelector('th').textContent, ...[...tr.querySelectorAll('td')].slice(2, 5).map((td) => td.className)]);
        return rows.length === 3 && rows.every((row) => row[1] === 'cA0' && row[2] === 'cB0') && rows;
      }, classUrl, 'the three children with A and B in the table');
      assert.deepEqual(table.map((row) => row[0]).sort(), children);
      assert.ok(table.every((row) => row[3] === 'none'), JSON.stringify(table));
      await Promise.all(devices.map((device) => device.close()));

      // The class's page: the CSV as the link downloads it, a child's report.
      await teacher.goto(classUrl);
      const csv = await teacher.evaluate(async () => {
        const response = await fetch(document.querySelector('a[download]').href);
        return { disposition: response.headers.get('content-disposition'), text: await response.text() };
      });
      assert.match(csv.disposition, /^attachment; filename="letrdril-3B-\d{4}-\d\d-\d\d\.csv"$/);
      const lines = csv.text.trim().split('\r\n');
      assert.equal(lines.length, 1 + 3 * 2, csv.text);
      await teacher.follow('table.class-table tbody tr th a[href="child?name=Ann"]');
      assert.deepEqual(await teacher.evaluate(() => [document.querySelector('h1').textContent,
        [...document.querySelectorAll('table.numbers tbody tr')].slice(0, 3).map((tr) => tr.querySelector('td').textContent)]),
      ['Ann', ['0.0', '0.0', '-']]);

      // Forget a child (asked first), then Delete the class (asked first).
      await teacher.goto(classUrl);
      await teacher.follow('a[aria-label="Forget Bo"]');
      await teacher.follow('button.danger');
      assert.deepEqual(await teacher.evaluate(() => [...document.querySelectorAll('table.class-table tbody th')]
        .map((th) => th.textContent)), ['Ann', 'Cy']);
      await teacher.follow('a[href="delete"]');
      await teacher.follow('button.danger');
      assert.deepEqual(await teacher.evaluate(() => [document.title, document.querySelector('ul.classes')]),
                       ['Your classes - letrdril', null]);
      await teacher.close();
    } finally {
      await engine?.close();
      await server?.stop();
      await rm(state, { recursive: true, force: true });
    }
  });
}
