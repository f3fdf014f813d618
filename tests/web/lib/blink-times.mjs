// The blink of the page as its player sees it, for the test that the three
// front-ends blink alike: the built page (LETRDRIL_PAGE_DIR) in headless
// chromium, a name and the answers A to L typed ahead, then at M's screen
// the canvas's pixel at the middle of one of the glyph's blocks looked at on
// every animation frame. Prints one line for each change of that pixel:
// "toggle <performance.now() in ms> <1 shown | 0 hidden>", then "done".
// Usage: node blink-times.mjs COUNT
import { launch } from './browser.js';
import { openPage, waitScreen } from './page.js';
import { serve } from '../../../scripts/web_server.mjs';

const count = Number(process.argv[2] || 10);
const kBlock = String.fromCharCode(219);
// M's glyph on its first row (row 4, from column 37): "##   ## ".
const kTopOfM = [4, 37, `${kBlock}${kBlock}   ${kBlock}${kBlock}`];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];

const server = await serve(process.env.LETRDRIL_PAGE_DIR);
const browser = await launch();
try {
  const page = await openPage(browser, server.url);
  await waitScreen(page, 0, [[12, 20, 'Enter your Name:  ? ']], { row: 12, column: 40 });
  // Typed ahead: each pause after RIGHT ends on the next key.
  for (const key of ['a', 'n', 'n', 'Enter', ...[...'abcdefghijkl'].flatMap((l) => [l, 'Enter'])]) {
    await page.keyboard.press(key);
  }
  await waitScreen(page, 0, [kTopOfM, kEnterLetter], { row: 16, column: 30 });
  const toggles = await page.evaluate((count) => new Promise((resolve, reject) => {
    // The middle of cell (4, 37) in the canvas's own pixels.
    const canvas = document.getElementById('screen');
    const [scaleX, scaleY] = window.letrdril.scale();
    const x = Math.floor((36 * 9 + 4) * scaleX);
    const y = Math.floor((3 * 16 + 8) * scaleY);
    const context = canvas.getContext('2d');
    const colour = () => {
      const [r, g, b] = context.getImageData(x, y, 1, 1).data;
      return (r << 16) | (g << 8) | b;
    };
    const kGreen = 0x00aa00;  // M's colour, shown
    const kGrey = 0xaaaaaa;   // the background, hidden
    let last = colour();
    const seen = [];
    const giveUp = performance.now() + 4 * count * 16 * 1000 / 70 + 5000;
    const look = () => {
      const now = performance.now();
      const shown = colour();
      if (shown !== kGreen && shown !== kGrey) {
        reject(new Error(`the block shows ${shown.toString(16)}`));
        return;
      }
      if (shown !== last) {
        last = shown;
        seen.push([now, shown === kGreen ? 1 : 0]);
      }
      if (seen.length >= count) resolve(seen);
      else if (now > giveUp) reject(new Error(`only ${seen.length} changes`));
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }), count);
  for (const [time, shown] of toggles) console.log(`toggle ${time} ${shown}`);
  console.log('done');
} finally {
  await browser.close();
  await server.close();
}
