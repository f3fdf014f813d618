// The page's file server (scripts/web_server.mjs): with no folder to serve it
// says so and stops at start, as a program and as a module; a request whose
// path is no UTF-8 gets 400, and the server serves on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../../scripts/web_server.mjs';

const kProgram = fileURLToPath(new URL('../../scripts/web_server.mjs', import.meta.url));

test('no folder to serve: a clear message and an end at start', async () => {
  const folder = await mkdtemp(join(tmpdir(), 'letrdril-served-'));
  try {
    const file = join(folder, 'a-file');
    await writeFile(file, 'x');
    const cases = [
      { args: [], says: 'no folder to serve was given' },
      { args: [join(folder, 'missing')], says: 'cannot be served: ENOENT' },
      { args: [file], says: 'is not a folder' },
    ];
    for (const { args, says } of cases) {
      const run = spawnSync(process.execPath, [kProgram, ...args], { encoding: 'utf8', timeout: 20_000 });
      assert.equal(run.status, 2, `${args}: ${run.stderr}`);
      assert.match(run.stderr, new RegExp(`^letrdril: .*${says}; usage: node web_server.mjs FOLDER \\[PORT\\]\\n$`));
      await assert.rejects(serve(args[0]), new RegExp(says));
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});

test('a path that is no UTF-8: 400, and the server serves on', async () => {
  const folder = await mkdtemp(join(tmpdir(), 'letrdril-served-'));
  const server = await serve(folder);
  try {
    await writeFile(join(folder, 'index.html'), 'hello');
    assert.equal((await fetch(`${server.url}%E0%A4%A`)).status, 400);
    assert.equal((await fetch(`${server.url}%ff`)).status, 400);
    const page = await fetch(server.url);
    assert.equal(page.status, 200);
    assert.equal(await page.text(), 'hello');
  } finally {
    await server.close();
    await rm(folder, { recursive: true, force: true });
  }
});
