// The page on phones, tablets and large screens in Firefox ESR and WebKitGTK
// (Chromium's are in devices.test.js): at each size the screen is whole, at
// 4:3 and as large as the room allows, held in whole multiples of its
// pixels; the hint line and every button are in view, off the screen and
// reachable; a finger's tap gives the key field the focus, a soft
// keyboard's text and Enter reach the drill, and a tap presses a button; and on screens of two and
// three device pixels to one (4K at 2) an edge between two cells blends
// over at most one device pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { engineNamed, until } from './lib/engines.js';
import { kPageDir } from './lib/served.js';
import { serve } from '../../scripts/web_server.mjs';

// Width, height (CSS pixels) and device pixels to one. WebKitGTK's ratio is
// its Xvfb's (GDK's scale, 2 here), and its window is no narrower than its
// toolbar: what its page gets is measured, not assumed.
const kSizes = [
  { what: 'phone upright', width: 360, height: 640, ratio: 2 },
  { what: 'tall phone upright', width: 390, height: 844, ratio: 3, sharp: true },
  { what: 'phone sideways', width: 640, height: 360, ratio: 2 },
  { what: 'tall phone sideways', width: 844, height: 390, ratio: 3 },
  { what: 'tablet upright', width: 768, height: 1024, ratio: 2 },
  { what: 'tablet sideways', width: 1024, height: 768, ratio: 2 },
  { what: '4K screen', width: 1920, height: 1080, ratio: 2, sharp: true },
];

// Where everything is, in CSS pixels of the viewport.
const layout = () => {
  const rect = (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const canvas = document.getElementById('screen');
  const hint = document.getElementById('hint');
  const buttons = [...document.querySelectorAll('#controls button')].filter((b) => !b.hidden).map((button) => {
    const r = button.getBoundingClientRect();
    return { id: button.id, ...rect(button),
             reached: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === button };
  });
  return { width: innerWidth, height: innerHeight, ratio: devicePixelRatio, screen: rect(canvas),
           frame: rect(document.getElementById('frame')), canvas: [canvas.width, canvas.height],
           hint: rect(hint), hintCut: hint.scrollWidth > hint.clientWidth, buttons };
};

function checkLayout(at, where) {
  const { screen, frame, ratio } = at;
  const inView = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= at.width + 0.5 && r.bottom <= at.height + 0.5;
  const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
  assert.ok(inView(screen), `${where}: the screen is cut: ${JSON.stringify(screen)}`);
  // 4:3 to a device pixel, and filling its room one way or the other.
  assert.ok(Math.abs(screen.width * 3 - screen.height * 4) * ratio <= 4 + 0.01, `${where}: not 4:3: ${JSON.stringify(screen)}`);
  assert.ok(frame.width - screen.width < 1 + 0.01 || frame.height - screen.height < 1 + 0.01,
            `${where}: the screen ${screen.width}x${screen.height} is smaller than its room ${frame.width}x${frame.height}`);
  // The canvas: whole multiples of 720x400, at least the shown device pixels.
  const [canvasWidth, canvasHeight] = at.canvas;
  assert.ok(canvasWidth % 720 === 0 && canvasHeight % 400 === 0 && canvasWidth >= Math.round(screen.width * ratio) &&
            canvasHeight >= Math.round(screen.height * ratio), `${where}: the canvas is ${at.canvas} for ${JSON.stringify(screen)}`);
  assert.equal(at.hintCut, false, `${where}: the hint line is cut`);
  for (const box of [at.hint, ...at.buttons]) {
    assert.ok(inView(box) && apart(box, screen), `${where}: ${box.id || 'the hint'} is out of view or over the screen: ${JSON.stringify(box)}`);
  }
  assert.deepEqual(at.buttons.filter((b) => !b.reached).map((b) => b.id), [], `${where}: buttons covered`);
  assert.ok(at.buttons.length >= 3, `${where}: the buttons are ${at.buttons.map((b) => b.id)}`);
}

// The pixels blended between two colours across A's top glyph row (screen
// row 4: light red blocks in cells 38 to 42 on light grey), from a
// screenshot in device pixels.
const blendedAcrossA = async (png) => {
  const box = document.getElementById('screen').getBoundingClientRect();
  const image = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
  const scale = image.width / innerWidth;
  const context = new OffscreenCanvas(image.width, image.height).getContext('2d');
  context.drawImage(image, 0, 0);
  const left = Math.round(box.left * scale);
  const width = Math.round(box.width * scale);
  const data = context.getImageData(left, Math.round((box.top + box.height * 3.5 / 25) * scale), width, 1).data;
  const near = (x, rgb) => rgb.every((v, i) => Math.abs(data[x * 4 + i] - v) <= 2);
  const cell = width / 80;
  const mixed = [];
  let red = 0;
  for (let x = Math.floor(35 * cell); x < Math.ceil(44 * cell); x += 1) {
    if (near(x, [0xff, 0x55, 0x55])) red += 1;
    else if (!near(x, [0xaa, 0xaa, 0xaa])) mixed.push(x);
  }
  return { scale, mixed, red };
};

// A soft keyboard's typing: text into the field (input events, no keys),
// then its Enter as an input event of its own.
const softKeyboard = (text) => {
  const field = document.getElementById('keys');
  for (const c of text) {
    field.value += c;
    field.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: c, bubbles: true }));
  }
  field.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertLineBreak', cancelable: true, bubbles: true }));
};

const kEngines = [
  { name: 'Firefox ESR', options: {}, ratio: (size) => size.ratio },
  { name: 'WebKitGTK', options: { scale: 2 }, ratio: () => 2 },
];

for (const engineSpec of kEngines) {
  test(`${engineSpec.name}: phones, tablets and a 4K screen`, async (t) => {
    assert.ok(kPageDir, 'LETRDRIL_PAGE_DIR names the built page folder');
    const server = await serve(kPageDir);
    const engine = await engineNamed(engineSpec.name).start(engineSpec.options);
    try {
      for (const size of kSizes) {
        const where = `${engine.name}, ${size.what}`;
        const page = await engine.browser({ ...size, ratio: engineSpec.ratio(size) });
        try {
          await page.goto(server.url);
          await until(page, () => window.letrdril && window.letrdril.state() === 'running', undefined, 'the drill');
          await until(page, () => window.letrdril.rows()[11].includes('Enter your Name:  ?'), undefined, 'the title');
          const at = await page.evaluate(layout);
          t.diagnostic(`${where}: page ${at.width}x${at.height}@${at.ratio}, screen ${at.screen.width.toFixed(1)}x${at.screen.height.toFixed(1)}, canvas ${at.canvas}`);
          assert.equal(at.ratio, engineSpec.ratio(size), where);
          checkLayout(at, where);

          // A finger on the screen: the field takes the keys, and what a
          // soft keyboard types reaches the drill.
          await page.evaluate(() => document.activeElement.blur());
          await page.tap(at.screen.left + at.screen.width / 2, at.screen.top + at.screen.height / 2);
          await until(page, () => document.activeElement.id === 'keys', undefined, `${where}: the field's focus after a tap`);
          await page.evaluate(softKeyboard, 'Al');
          await until(page, () => window.letrdril.rows()[15].startsWith('           ENTER LETTER =  ?') &&
                                  window.letrdril.rows()[14].includes('AL'), undefined, `${where}: the drill for A`);
          // A finger on a button presses it.
          const sound = at.buttons.find((b) => b.id === 'sound');
          await page.tap((sound.left + sound.right) / 2, (sound.top + sound.bottom) / 2);
          await until(page, () => document.getElementById('sound').getAttribute('aria-pressed') === 'false',
                      undefined, `${where}: the sound switched off by a tap`);
          if (size.sharp) {
            await new Promise((resolve) => setTimeout(resolve, 200));
            const { scale, mixed, red } = await page.evaluate(blendedAcrossA, await page.screenshot());
            assert.equal(scale, at.ratio, `${where}: the screenshot is not in device pixels`);
            assert.ok(red > 0, `${where}: no glyph`);
            assert.ok(mixed.length <= 2, `${where}: blended pixels at ${mixed}`);
          }
        } finally {
          await page.close();
        }
      }
    } finally {
      await engine.close();
      await server.close();
    }
  });
}
