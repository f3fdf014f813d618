// A stand-in for a class's server, for the page's sender: the built page at
// / and at /c/CODE/, and posts to /api/classes/CODE/runs answered as the
// class API does (each run once by UUID, each letter once), on 127.0.0.1
// (a secure context for the browser, so plain http does here), for two
// classes: kCode and kOtherCode. It keeps every letter posted, and the
// class each run arrived in, so a test can see what arrived where how often.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

export const kCode = 'abcdefghjk';
export const kOtherCode = 'mnpqrstuvw';
const kCodes = [kCode, kOtherCode];
const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

export async function serveClass(root) {
  const runs = new Map();         // uuid -> { code, name, frontEnd, ended, device, letters: Map }
  const letterPosts = new Map();  // `${uuid}/${letter}` -> times posted
  let posts = 0;

  function store(code, body) {
    for (const run of body.runs) {
      if (!runs.has(run.run)) {
        runs.set(run.run, { code, name: run.name, frontEnd: run.front_end, ended: 'unknown', device: body.device,
                            letters: new Map() });
      }
      const kept = runs.get(run.run);
      if (run.ended !== 'unknown') kept.ended = run.ended;
      for (const letter of run.letters) {
        const key = `${run.run}/${letter.letter}`;
        letterPosts.set(key, (letterPosts.get(key) || 0) + 1);
        if (!kept.letters.has(letter.letter)) kept.letters.set(letter.letter, letter);
      }
    }
  }

  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const posted = kCodes.find((code) => path === `/api/classes/${code}/runs`);
    if (posted && request.method === 'POST') {
      const chunks = [];
      for await (const chunk of request) chunks.push(chunk);
      posts += 1;
      let body;
      try {
        body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
      } catch {
        response.writeHead(400).end();
        return;
      }
      if (request.headers['content-type'] !== 'application/json') {
        response.writeHead(415).end();
        return;
      }
      store(posted, body);
      response.writeHead(200, { 'Content-Type': 'application/json' }).end('{"stored_runs":0,"stored_letters":0}');
      return;
    }
    const opened = kCodes.find((code) => path.startsWith(`/c/${code}/`));
    const inClass = opened ? path.slice(`/c/${opened}`.length) : path;
    const relative = inClass === '/' ? 'index.html' : inClass.slice(1);
    const file = normalize(join(root, relative));
    if (!file.startsWith(normalize(root) + sep)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                                'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    link: `${origin}/c/${kCode}/`,
    otherLink: `${origin}/c/${kOtherCode}/`,
    runs,
    letterPosts,
    posts: () => posts,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(() => done()); }),
  };
}
