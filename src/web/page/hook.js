// A read-only view of the page for its own tools (the browser tests and the
// benchmarks): the cells and cursor as shown, the screens shown so far, how
// the run stands, the printer copy, the sound, the live region's words, and
// counts of canvas updates, bells and wake-ups.
//
// Copies of the screens shown are kept only where the page is told so before
// it loads (`window.letrdrilRecordScreens = true`, as the tests' and the
// benchmarks' browsers set it): the page people use does not copy its cells
// on every frame.
const kCells = 2000;
const kKeptFrames = 128;  // far more than a page shows between two animation frames

// `printerText()` is the printer copy so far, which the page keeps.
export function exposeHook(module, screen, speaker, printerText) {
  const recording = globalThis.letrdrilRecordScreens === true;
  const frames = [];  // the last kKeptFrames screens shown, oldest first, when recording
  let shown = 0;      // screens shown since the page loaded
  let state = 'loading';
  let exitCode = null;
  let readyAt = null;

  const cellBytes = () => module.HEAPU8.slice(module._letrdril_web_cells(),
                                              module._letrdril_web_cells() + kCells * 2);
  const cursor = () => ({
    visible: module._letrdril_web_cursor(0) === 1,
    insert: module._letrdril_web_cursor(1) === 1,
    row: module._letrdril_web_cursor(2),
    column: module._letrdril_web_cursor(3),
  });
  // Row texts of a screen: one character per cell, its code as a char code.
  const rows = (bytes) => {
    const out = [];
    for (let row = 0; row < 25; row += 1) {
      let text = '';
      for (let column = 0; column < 80; column += 1) text += String.fromCharCode(bytes[(row * 80 + column) * 2]);
      out.push(text);
    }
    return out;
  };

  let words = '';
  const control = {
    wakeUps: 0,
    bells: 0,
    words(text) { words = text; },
    frame() {
      shown += 1;
      if (!recording) return;
      frames.push({ seq: shown, time: performance.now(), paints: screen.paints, bytes: cellBytes(), cursor: cursor() });
      if (frames.length > kKeptFrames) frames.shift();
    },
    ready(at) { state = 'running'; readyAt = at; },
    started() { state = 'running'; exitCode = null; },
    ended(code) { state = 'ended'; exitCode = code; },
  };

  const view = {
    state: () => state,
    // When the module had started and the drill waited for its first key.
    readyAt: () => readyAt,
    exitCode: () => exitCode,
    // The screen as shown now: rows of text, and [code, attribute] per cell.
    rows: () => rows(cellBytes()),
    cell: (row, column) => {
      const bytes = cellBytes();
      const at = ((row - 1) * 80 + column - 1) * 2;
      return { code: bytes[at], attribute: bytes[at + 1] };
    },
    cursor,
    // The screens shown after `since` (a number from `shown`), each with its
    // number, time, rows and cursor.
    frames: (since = 0) => {
      if (!recording) throw new Error('the screens shown are kept only with window.letrdrilRecordScreens set before the page loads');
      return frames.filter((f) => f.seq > since).map((f) => ({ seq: f.seq, time: f.time, paints: f.paints, rows: rows(f.bytes), cursor: f.cursor }));
    },
    shown: () => shown,
    paints: () => screen.paints,
    // The last canvas updates: [x, y, width, height] in the module's 720x400 pixels.
    draws: () => screen.draws.map((d) => [...d]),
    // The canvas's own pixels per module pixel (whole numbers).
    scale: () => [screen.scaleX, screen.scaleY],
    // What the live region says now.
    words: () => words,
    bells: () => control.bells,
    // Tones handed to the audio worklet so far.
    tones: () => speaker.delivered,
    wakeUps: () => control.wakeUps,
    printer: () => printerText(),
    sound: () => speaker.state,
  };
  window.letrdril = Object.freeze(view);
  return control;
}
