// The page's screenshot for docs/: the built page served on 127.0.0.1, a
// run in headless chromium at a laptop's 960x800, A answered right and B
// wrong, taken while the WRONG banner is up.
//   node scripts/page_screenshot.mjs PAGE_FOLDER OUT.png
import { serve } from './web_server.mjs';
import { launch } from '../tests/web/lib/browser.js';

const [folder, out] = process.argv.slice(2);
const server = await serve(folder);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 800 } });
  await page.goto(server.url);
  const words = (text) => page.waitForFunction((text) => window.letrdril.words().endsWith(text), text,
                                               { timeout: 60_000 });
  await page.waitForFunction(() => window.letrdril && window.letrdril.state() === 'running');
  await page.keyboard.type('ann\r');
  await words('Letter A');
  await page.keyboard.type('a\r');
  await words('Letter B');
  await page.keyboard.type('x\r');
  await words('WRONG');
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  await server.close();
}
