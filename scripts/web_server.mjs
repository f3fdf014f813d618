// A static file server for the page's folder on 127.0.0.1: what the tests,
// the benchmarks and scripts/serve-web use (node's own modules only). Files
// only, no listings, nothing outside the folder; the content types a browser
// needs for modules and wasm.
import { createServer } from 'node:http';
import { statSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// Why `root` cannot be served (it is no folder), or null.
function notAFolder(root) {
  if (typeof root !== 'string' || root === '') return 'no folder to serve was given';
  try {
    return statSync(root).isDirectory() ? null : `${root} is not a folder`;
  } catch (error) {
    return `${root} cannot be served: ${error.code || error.message}`;
  }
}

// Serves `root` (overrides: a map of path to { type, body } served instead of
// files). Resolves to { url, close() } once listening; rejects at once when
// `root` is no folder.
export function serve(root, { port = 0, overrides = new Map() } = {}) {
  const why = notAFolder(root);
  if (why) return Promise.reject(new Error(`letrdril: ${why}`));
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      response.writeHead(400).end();  // a path whose %-escapes are no UTF-8
      return;
    }
    const relative = path === '/' ? 'index.html' : path.slice(1);
    const override = overrides.get('/' + relative);
    if (override) {
      response.writeHead(200, { 'Content-Type': override.type, 'Cache-Control': 'no-store' });
      response.end(override.body);
      return;
    }
    const file = normalize(join(root, relative));
    if (!file.startsWith(normalize(root) + sep) || relative.includes('\0')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      resolve({
        url: `http://127.0.0.1:${bound}/`,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(() => done()); }),
      });
    });
  });
}

// Run as a program: node web_server.mjs FOLDER [PORT] serves until stopped.
if (import.meta.url === `file://${process.argv[1]}`) {
  const [root, port] = process.argv.slice(2);
  const why = notAFolder(root);
  if (why) {
    console.error(`letrdril: ${why}; usage: node web_server.mjs FOLDER [PORT]`);
    process.exit(2);
  }
  const { url } = await serve(root, { port: Number(port || 0) });
  console.log(`letrdril: the page is at ${url} (Ctrl-C stops the server)`);
}
