// The real letrdril-server for the browser tests: started on 127.0.0.1 with a
// state folder of its own (its self-signed certificate made there at the
// first start), its port read from the line it prints, killed or stopped at
// the end; a teacher added through standard input; and the SPKI hash of its
// certificate, for a browser that trusts that key alone.
import { spawn } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';

export const kServerBinary = process.env.LETRDRIL_SERVER_BINARY;

function run(args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(kServerBinary, args, { stdio: ['pipe', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (bytes) => { errors += bytes; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`letrdril-server ${args.join(' ')}: ${errors}`))));
    child.stdin.end(input);
  });
}

export function addTeacher(state, name, password) {
  return run(['--state', state, '--add-teacher', name], `${password}\n`);
}

// Starts the server (on `port`, or a free one) serving `pageDir`; resolves
// once it serves, to { port, origin, kill(), stop() }.
export function startServer(state, pageDir, port = 0) {
  const child = spawn(kServerBinary, ['--state', state, '--port', String(port), '--address', '127.0.0.1',
                                      '--threads', '2', '--page', pageDir],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const ended = new Promise((resolve) => child.on('exit', resolve));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`letrdril-server did not start: ${output}`)), 30_000);
    const look = (bytes) => {
      output += bytes;
      const match = /serving https:\/\/[^ ]*:(\d+)\//.exec(output);
      if (!match) return;
      clearTimeout(timer);
      const bound = Number(match[1]);
      resolve({
        port: bound,
        origin: `https://127.0.0.1:${bound}`,
        kill: () => { child.kill('SIGKILL'); return ended; },
        stop: () => { child.kill('SIGTERM'); return ended; },
      });
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', () => reject(new Error(`letrdril-server ended: ${output}`)));
  });
}

// base64 of the SHA-256 of the public key (its SPKI) of the certificate in
// the PEM file `file`, as chromium's --ignore-certificate-errors-spki-list
// takes it; spkiHash(state), the server's in its state folder.
export async function certificateSpkiHash(file) {
  const certificate = new X509Certificate(await readFile(file));
  const spki = certificate.publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

export const spkiHash = (state) => certificateSpkiHash(join(state, 'certificate.pem'));
