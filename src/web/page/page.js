// The page: starts the drill's module and gives it what it needs from the
// browser (the canvas, the keys, the clock's wake-ups, the speaker, the
// printer copy, the live region's words, the progress record), and offers a
// new run once a run has stopped. While a run is on the keys are the drill's;
// after it they are the page's again.
import createLetrdril from './letrdril.js';
import { attachKeys } from './keys.js';
import { ScreenCanvas } from './screen.js';
import { Speaker } from './sound.js';
import { exposeHook } from './hook.js';
import { followViewport, keepOffline } from './shell.js';
import { ProgressControls } from './progress.js';

const base = new URL('.', import.meta.url);
const $ = (id) => document.getElementById(id);
const wasmUrl = new URL('letrdril.wasm', base);
// The module compiled while it arrives: started by the page's one inline
// script as it was parsed, or here if that did not run. A server that sends
// it with another type than application/wasm stops the streaming compile:
// the module is then compiled from its bytes, and where even that fails the
// message names the type the server sent.
const compiled = (self.letrdrilModule || WebAssembly.compileStreaming(fetch(wasmUrl))).catch(async (error) => {
  const response = await fetch(wasmUrl);
  const type = response.headers.get('Content-Type') || 'no type';
  try {
    return await WebAssembly.compile(await response.arrayBuffer());
  } catch (fromBytes) {
    if (type.split(';')[0].trim() === 'application/wasm') throw fromBytes;
    throw new Error(`the server sends letrdril.wasm as "${type}", not as "application/wasm" (${fromBytes.message || error})`);
  }
});
const screen = new ScreenCanvas($('screen'), $('frame'), $('cursor'));
// Why there was no sound, once known: said now, and again when the run ends.
let soundNote = '';
const speaker = new Speaker(base, (reason) => {
  soundNote = `There is no sound: ${reason}.`;
  $('status').textContent = soundNote;
});
const module = {  // the module object: emscripten fills it in
  instantiateWasm(imports, receive) {
    compiled.then((wasm) => WebAssembly.instantiate(wasm, imports)).then((instance) => receive(instance))
      .catch((error) => { $('status').textContent = `This browser cannot run the drill: ${error}`; });
    return {};
  },
};
const hook = exposeHook(module, screen, speaker, () => printerText);
const progress = new ProgressControls(module, {
  progress: $('progress'), forget: $('forget'), csv: $('progress-csv'), dialog: $('forget-dialog'),
  question: $('forget-question'), keep: $('forget-keep'), confirm: $('forget-confirm'), status: $('status'),
  table: $('report-table'),
});
progress.expose();

// One wait of the drill at a time: it ends on a key, or at its deadline, or
// when the tab comes back to the front (the drill then looks at the clock).
let waiting = null;
let waitTimer = 0;
function endWait() {
  clearTimeout(waitTimer);
  const resolve = waiting;
  waiting = null;
  if (resolve) resolve();
}
document.addEventListener('visibilitychange', () => {
  endWait();
  // Back in front: the blink goes on from the clock.
  if (!document.hidden && module._letrdril_web_refresh) module._letrdril_web_refresh();
});

let running = false;
let blinkTimer = 0;
let printerText = '';
let printerUrl = '';
let newRun = null;

// The live region: the screen's words, then the page's own after a run.
let screenWords = '';
let statusWords = '';
let wordsDue = false;
const wordsDecoder = new TextDecoder();
function showWords() {
  $('words').textContent = `${screenWords} ${statusWords}`.trim();
}
function readWords() {
  if (!wordsDue) return;
  wordsDue = false;
  const at = module._letrdril_web_words();
  if (!at) return;
  const heap = module.HEAPU8;
  screenWords = wordsDecoder.decode(heap.subarray(at, heap.indexOf(0, at)));
  hook.words(screenWords);
  showWords();
}

// Leaving the page while a run is on asks first; after it has ended, never.
function askBeforeLeaving(event) {
  event.preventDefault();
  event.returnValue = '';
}
function runStarts() {
  running = true;
  hook.started();
  window.addEventListener('beforeunload', askBeforeLeaving);
}

module.page = {
  waitKey(ms) {
    return new Promise((resolve) => {
      waiting = resolve;
      if (ms >= 0) waitTimer = setTimeout(endWait, ms);
    });
  },
  wake: endWait,
  blit(x, y, width, height) {
    // The first one draws the whole screen as it attaches the pixels.
    if (!screen.image) screen.attach(() => module.HEAPU8, module._letrdril_web_pixels());
    else screen.blit(x, y, width, height);
  },
  frame() { hook.frame(); },
  cursor(...state) { screen.cursor(...state); },
  // The screen's words have changed: read once the frame is on the screen.
  words() {
    if (wordsDue) return;
    wordsDue = true;
    if (document.hidden) setTimeout(readWords);
    else requestAnimationFrame(() => setTimeout(readWords));
  },
  schedule(ms) {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    // A tab out of view does not blink: no wake-ups until it is back.
    if (ms >= 0 && !document.hidden) {
      blinkTimer = setTimeout(() => {
        blinkTimer = 0;
        hook.wakeUps += 1;
        module._letrdril_web_refresh();
      }, ms);
    }
  },
  bell() {
    hook.bells += 1;
    speaker.bell();
  },
  tone(frequency, start, end) { speaker.tone(frequency, start, end); },
  silence() { speaker.silence(); },
  printer(text) {
    printerText += text;
    const link = $('printer');
    if (printerUrl) URL.revokeObjectURL(printerUrl);
    printerUrl = URL.createObjectURL(new Blob([printerText], { type: 'text/plain;charset=utf-8' }));
    link.href = printerUrl;
    link.hidden = false;
  },
  ended(exitCode) {
    running = false;
    window.removeEventListener('beforeunload', askBeforeLeaving);
    hook.ended(exitCode);
    const status = [exitCode === 0 ? 'The run has ended.' : `The run stopped (exit code ${exitCode}).`,
                    progress.notKept(), speaker.muted ? '' : soundNote].join(' ').trim();
    $('status').textContent = status;
    readWords();
    statusWords = status;
    showWords();
    // The page's controls in view and in reach of the keys: out of
    // fullscreen, the keyboard free, the focus on "New run". Fullscreen
    // hides the controls and ends only after a while: the focus waits for
    // its end, or the button would still be hidden and take no focus.
    if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    $('new-run').hidden = false;
    const focusNewRun = () => {
      if (!running && !document.fullscreenElement) $('new-run').focus();
    };
    if (document.fullscreenElement) {
      document.addEventListener('fullscreenchange', focusNewRun, { once: true });
      document.exitFullscreen().then(focusNewRun, focusNewRun);
    } else {
      focusNewRun();
    }
  },
  progress,
  waitNewRun() {
    return new Promise((resolve) => { newRun = resolve; });
  },
};

$('new-run').addEventListener('click', () => {
  progress.hide();
  $('new-run').hidden = true;
  $('status').textContent = '';
  statusWords = '';
  showWords();
  runStarts();
  $('keys').focus();
  const resolve = newRun;
  newRun = null;
  if (resolve) resolve();
});

// The sound, on or off as it was last left in this browser. Off, the tones
// are silent and nothing else changes: the console's clock keeps their time.
const kSoundKey = 'letrdril.sound';
function storedSound() {
  try {
    return localStorage.getItem(kSoundKey) !== 'off';
  } catch {
    return true;  // no storage: on, as at the first visit
  }
}
function setSound(on, announce) {
  speaker.setMuted(!on);
  $('sound').setAttribute('aria-pressed', on ? 'true' : 'false');
  $('sound').textContent = on ? 'Sound: on' : 'Sound: off';
  try {
    localStorage.setItem(kSoundKey, on ? 'on' : 'off');
  } catch {
    // kept for this visit only
  }
  if (announce) $('status').textContent = on ? 'Sound on.' : 'Sound off.';
}
setSound(storedSound(), false);
$('sound').addEventListener('click', () => {
  setSound(speaker.muted, true);
  if (running) $('keys').focus();
});

// Over plain http (a school's LAN name, say) the browser keeps the service
// worker and installing from the page: said once, with the way round it.
if (!window.isSecureContext) {
  $('status').textContent = 'Offline use and installing need a secure context: this page came ' +
    'over plain http. Served over HTTPS (or from localhost), it works offline and can be installed.';
}

$('fullscreen').addEventListener('click', async () => {
  try {
    await $('stage').requestFullscreen({ navigationUI: 'hide' });
    // Esc and the reserved Ctrl keys reach the drill where the browser allows it.
    if (running && navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
  } catch {
    // fullscreen refused: the page stays as it is
  }
  if (running) $('keys').focus();
});

// The keys are the drill's while a run is on, and the report's while it is shown.
const focusKeys = attachKeys(module, $('keys'), () => running || progress.shown, () => speaker.wake());
try {
  await createLetrdril(module);
  // Runs until the drill's first wait (the title asking for a name).
  module._main();
} catch (error) {
  $('status').textContent = `This browser cannot run the drill: ${error}`;
  throw error;
}
runStarts();
hook.ready(performance.now());
// The field takes the focus (for text from input methods) as the first
// screen is laid out to be shown, not in a layout of its own before it.
requestAnimationFrame(focusKeys);
// Once the title is up, so that none of them waits behind it. Until a soft
// keyboard opens, the visual viewport is the layout viewport, which is what
// the style sheet assumes before it is told.
followViewport($('stage'));
keepOffline(base);
progress.openStore();
// Opened from a class link: each run is sent to the class too.
if (location.pathname.startsWith('/c/')) {
  import('./class-sender.js').then(({ joinClass }) => joinClass(progress.store, location));
}
