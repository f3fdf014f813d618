// The drill in headless chromium, end to end: the page served from
// 127.0.0.1, keys pressed as a player would, the screen read back through the
// page's read-only view and, for a few cells, from a screenshot's pixels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { kDeadline, openPage, pressUntilEnded, rows, shown, waitScreen } from './lib/page.js';
import { servePage } from './lib/served.js';

const kLetters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const kNamePrompt = [12, 20, 'Enter your Name:  ? '];
const kEnterLetter = [16, 12, 'ENTER LETTER =  ? '];
// The RIGHT and WRONG banners' first rows, as code page 437 codes.
const kRightTop = String.fromCharCode(210, 196, 183, 32, 32, 210);
const kWrongTop = String.fromCharCode(183, 32, 32, 214, 32, 210);

const served = servePage();

// The glyph's first row is on row 4; a letter's screen is there once its
// prompt waits at row 16 with the cursor after the mark.
async function waitLetterScreen(page, since) {
  return waitScreen(page, since, [kEnterLetter], { visible: true, row: 16, column: 30 });
}

// The cells the canvas updates cover over three blink phases and more,
// from now on: at M each of them is one of the glyph's blocks or the name's
// letters, and each of those is among them.
async function blinkDrawnCells(page) {
  const since = await page.evaluate(() => window.letrdril.paints());
  await new Promise((resolve) => setTimeout(resolve, 4 * 16 * 1000 / 70));
  return page.evaluate((since) => {
    const cells = new Map();
    for (const [x, y, width, height] of window.letrdril.draws().slice(-(window.letrdril.paints() - since))) {
      for (let top = y; top < y + height; top += 16) {
        for (let left = x; left < x + width; left += 9) {
          const [row, column] = [top / 16 + 1, left / 9 + 1];
          cells.set(`${row},${column}`, window.letrdril.cell(row, column));
        }
      }
    }
    return [...cells];
  }, since);
}

test('a whole run from the title to Z: small letters, type-ahead, a lone Shift, a wrong answer', async () => {
  const page = await openPage(served.browser, served.server.url);
  let seen = await waitScreen(page, 0, [kNamePrompt], { visible: true, row: 12, column: 40 });
  await page.keyboard.type('Kim');
  await page.keyboard.press('Enter');
  let typedAhead = false;
  const cutPauses = [];
  for (const [index, letter] of [...kLetters].entries()) {
    // Small letters count, as capitals do.
    const answer = index % 2 === 0 ? letter.toLowerCase() : letter;
    if (typedAhead) {
      // Typed during the last pause: the first character of this answer.
      seen = await waitScreen(page, seen, [[16, 12, `ENTER LETTER =  ? ${answer}`]], { row: 16, column: 31 });
    } else {
      seen = await waitLetterScreen(page, seen);
      if (letter === 'C') {
        // A wrong answer: WRONG, and the same letter again once the pause is over.
        await page.keyboard.type('x');
        await page.keyboard.press('Enter');
        seen = await waitScreen(page, seen, [[21, 30, kWrongTop]]);
        seen = await waitLetterScreen(page, seen);
      }
      await page.keyboard.type(answer);
    }
    if (letter === 'M') {
      // M blinks: each phase redraws its cells that show ink, no blank among
      // them (a blank looks the same in both phases) and no box around them.
      const drawn = await blinkDrawnCells(page);
      const ink = drawn.filter(([, { code, attribute }]) => attribute & 0x80 && ![0, 32, 255].includes(code));
      assert.deepEqual(drawn, ink, 'a blink redrew cells that look the same in both phases');
      assert.equal(drawn.length, 34 + 3, `the blink redrew ${drawn.length} cells: the glyph's 34 blocks and KIM`);
    }
    await page.keyboard.press('Enter');
    seen = await waitScreen(page, seen, [[21, 32, kRightTop], [15, 12, 'KIM']]);
    if (letter === 'Z') break;
    // The pause after RIGHT ends on a key: the next answer typed ahead, or a
    // lone Shift, which leaves nothing to read.
    typedAhead = index % 2 === 1 && kLetters[index + 1] !== 'C';
    if (typedAhead) {
      await page.keyboard.type(kLetters[index + 1].toLowerCase());
    } else {
      const banner = seen;
      await page.keyboard.press('Shift');
      const next = await waitLetterScreen(page, seen);
      cutPauses.push(await page.evaluate(([a, b]) => {
        const frames = window.letrdril.frames(a - 1);
        return frames.find((f) => f.seq === b).time - frames.find((f) => f.seq === a).time;
      }, [banner, next]));
      seen = next - 1;
    }
  }
  // A pause lasts at least 933 ms; Shift cut it short (once is proof enough
  // on a busy machine, where a key may reach the page late).
  assert.ok(Math.min(...cutPauses) < 900, `pauses after Shift: ${cutPauses}`);
  await page.waitForFunction(() => window.letrdril.state() === 'ended', null, { timeout: kDeadline });
  assert.equal(await page.evaluate(() => window.letrdril.exitCode()), 0);
  // The last screen stays: Z's screen with its RIGHT banner, the cursor after it.
  const last = await rows(page);
  assert.equal(last[20].substr(31, 6), kRightTop);
  assert.equal(last[14].substr(11, 3), 'KIM');
  assert.ok(await page.isVisible('#new-run'));
  // The first key started the sound: the worklet played the sweep of the wrong answer.
  assert.equal(await page.evaluate(() => window.letrdril.sound()), 'running');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('editing keys and é at the name input; the screenshot shows the cells', async () => {
  const page = await openPage(served.browser, served.server.url, { width: 720, height: 700 });
  let seen = await waitScreen(page, 0, [kNamePrompt]);
  await page.keyboard.type('xx');
  await page.keyboard.press('Escape');  // erases the line
  seen = await waitScreen(page, seen, [[12, 38, '?   ']], { row: 12, column: 40 });
  await page.keyboard.type('Zo');
  await page.keyboard.type('é');  // no keydown: the input path
  seen = await waitScreen(page, seen, [[12, 40, 'Zo\x82']]);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Insert');
  seen = await waitScreen(page, seen, [[12, 40, 'Zo\x82']], { row: 12, column: 41, insert: true });
  await page.keyboard.type('e');
  seen = await waitScreen(page, seen, [[12, 40, 'Zeo\x82']], { column: 42, insert: true });
  await page.keyboard.press('Backspace');
  seen = await waitScreen(page, seen, [[12, 40, 'Zo\x82 ']], { column: 41 });
  await page.keyboard.press('Enter');
  seen = await waitLetterScreen(page, seen);
  assert.equal((await rows(page))[14].substr(11, 4), 'ZO\x82 ');

  // Pixels: a block of A's glyph in its colour, and the background.
  const box = await page.locator('#screen').boundingBox();
  const shot = await page.screenshot({ clip: box, type: 'png' });
  const colours = await page.evaluate(async ({ png, cells }) => {
    const image = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return cells.map(([row, column, fy]) => {
      const x = Math.floor((column - 0.5) * image.width / 80);
      const y = Math.floor((row - 1 + fy) * image.height / 25);
      return Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3));
    });
  }, { png: shot.toString('base64'), cells: [[4, 38, 0.5], [2, 2, 0.5]] });
  const cell = await page.evaluate(() => [window.letrdril.cell(4, 38), window.letrdril.cell(2, 2)]);
  assert.equal(cell[0].code, 219);
  assert.deepEqual(colours[0], [0xff, 0x55, 0x55]);  // A's glyph: light red
  assert.deepEqual(colours[1], [0xaa, 0xaa, 0xaa]);  // background 15 shows as light grey
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Ctrl+C at an input stops with *Break*; a key ends the key wait; a new run starts', async () => {
  const page = await openPage(served.browser, served.server.url);
  let seen = await waitScreen(page, 0, [kNamePrompt]);
  await page.keyboard.type('Al');
  await page.keyboard.press('Control+c');
  seen = await waitScreen(page, seen, [[12, 40, 'Al*Break*'], [13, 1, 'Hit any key to return to system']]);
  assert.equal(await page.evaluate(() => window.letrdril.state()), 'running');
  // The key wait empties the queue after a short pause: press until it ends.
  await pressUntilEnded(page);
  assert.equal(await page.evaluate(() => window.letrdril.exitCode()), 0);
  assert.equal((await rows(page))[11].substr(39, 9), 'Al*Break*');
  await page.click('#new-run');
  await waitScreen(page, seen, [kNamePrompt], { row: 12, column: 40 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Ctrl+Pause during a pause stops at the next input; Ctrl+PrintScreen copies to the printer', async () => {
  const page = await openPage(served.browser, served.server.url);
  let seen = await waitScreen(page, 0, [kNamePrompt]);
  await page.keyboard.press('Control+PrintScreen');
  await page.keyboard.type('Bo');
  await page.keyboard.press('Enter');
  seen = await waitLetterScreen(page, seen);
  await page.keyboard.type('a');
  await page.keyboard.press('Enter');
  seen = await waitScreen(page, seen, [[21, 32, kRightTop]]);
  await page.keyboard.press('Control+Pause');
  seen = await waitScreen(page, seen, [[16, 30, '*Break*'], [17, 1, 'Hit any key to return to system']]);
  // B's screen was drawn before the break was taken up at its input.
  assert.equal((await rows(page))[15].substr(11, 14), 'ENTER LETTER =');
  const printer = await page.evaluate(() => window.letrdril.printer());
  assert.match(printer, /Bo/);
  assert.match(printer, /ENTER LETTER =/);
  assert.ok(await page.isVisible('#printer'));
  assert.deepEqual(page.errors, []);
  await page.close();
});
