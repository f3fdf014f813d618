// An X server of the test's own: Xvfb picks a free display and says which
// (-displayfd), so tests running at once never share one.
import { spawn } from 'node:child_process';

// `size`: the screen's WIDTHxHEIGHT (room for a window of a 4K screen's
// device pixels, say).
export async function startXvfb(size = '1280x1024') {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it had a display`)));
    server.once('error', reject);
  });
  return {
    display,
    stop: () => new Promise((resolve) => {
      if (server.exitCode !== null) return resolve();
      server.once('exit', () => resolve());
      server.kill();
    }),
  };
}
