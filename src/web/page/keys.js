// The keyboard of the page: while a run is on, every keydown goes to the
// drill, which says whether it takes the key (the browser then does nothing
// with it); text that arrives without a keydown of its own (composed
// characters such as é, an input method's words, pasted text) comes through
// the hidden text field that keeps the focus, and only once it is committed,
// never as an input method's draft. Once a run has ended the keys are the
// page's: Tab, Enter and Space work its controls.
const kShift = 1;
const kAlt = 2;
const kControl = 4;
const kCodeBytes = 64;   // the module's room for event.code
const kKeyBytes = 256;   // and for event.key
const kBlank = '\u200b';
// A Mac has no AltGr (its Option is Alt): there Ctrl+Option is always a chord.
const kNoAltGraph = /^(mac|iphone|ipad|ipod)/i.test(navigator.userAgentData?.platform ?? navigator.platform) ? 1 : 0;

// A soft keyboard's editing, which comes as input events rather than keys:
// the key each one stands for (event.code, event.key).
const kEditingInputs = {
  deleteContentBackward: ['Backspace', 'Backspace'],
  deleteContentForward: ['Delete', 'Delete'],
  deleteWordBackward: ['Backspace', 'Backspace'],
  deleteWordForward: ['Delete', 'Delete'],
  insertLineBreak: ['Enter', 'Enter'],
  insertParagraph: ['Enter', 'Enter'],
};

// `live()` says whether a run is on (the drill takes the keys; never before
// the module has started); `onKey` is called after each key or click, for the
// work a gesture allows. Attached while the module is still on its way; the
// keys arrive at the window, so they reach the drill before the field has
// the focus. Returns the function that gives the field the focus.
export function attachKeys(module, field, live, onKey) {
  const encoder = new TextEncoder();
  const put = (text, address, size) => {
    const { written } = encoder.encodeInto(text, module.HEAPU8.subarray(address, address + size - 1));
    module.HEAPU8[address + written] = 0;
  };
  const keyDown = (code, key, modifiers, altGraph) => {
    put(code, module._letrdril_web_key_code(), kCodeBytes);
    put(key, module._letrdril_web_key_text(), kKeyBytes);
    return module._letrdril_web_key_down(modifiers, altGraph ? 1 : 0, kNoAltGraph) === 1;
  };
  const sendText = (text) => {
    if (!text) return;
    const bytes = encoder.encode(text);
    const address = module._letrdril_web_text_buffer(bytes.length);
    module.HEAPU8.set(bytes, address);
    module._letrdril_web_text(bytes.length);
  };

  // The gesture's own work (starting the audio) waits until the key is shown.
  const gesture = () => setTimeout(onKey, 0);
  window.addEventListener('keydown', (event) => {
    gesture();
    if (!live()) return;
    // The page's own controls (and the question before records are
    // forgotten) keep their keys: Enter and Space press, Esc cancels.
    if (event.target instanceof Element && event.target.closest('#controls, dialog')) return;
    // An input method at work: its keys shape a draft that arrives when committed.
    if (event.isComposing || event.keyCode === 229) return;
    const modifiers = (event.shiftKey ? kShift : 0) | (event.altKey ? kAlt : 0) |
                      (event.ctrlKey ? kControl : 0);
    if (keyDown(event.code, event.key, modifiers, event.getModifierState('AltGraph'))) event.preventDefault();
  }, true);

  // The field holds one selected zero-width space between inputs: a
  // selection has no caret, so the browser has no caret to blink (a blink
  // costs it a repaint), and a soft keyboard's Backspace has something to
  // delete, so it reports it. The space is not in the code page: were it
  // left in with the text, it is dropped with it.
  const blank = () => {
    field.value = kBlank;
    if (document.activeElement === field) field.setSelectionRange(0, kBlank.length);
  };
  let composing = false;
  const takeText = () => {
    const text = field.value.replaceAll(kBlank, '');
    blank();
    if (live()) sendText(text);
  };
  field.addEventListener('compositionstart', () => { composing = true; });
  field.addEventListener('compositionend', () => {
    composing = false;
    takeText();
  });
  field.addEventListener('input', (event) => {
    if (composing || event.isComposing) return;
    takeText();
  });
  field.addEventListener('beforeinput', (event) => {
    if (composing || event.isComposing) return;
    const key = kEditingInputs[event.inputType];
    if (!key) return;
    event.preventDefault();
    if (live()) keyDown(key[0], key[1], 0, false);
  });

  const focus = () => {
    if (!live()) return;
    field.focus({ preventScroll: true });
    blank();
  };
  field.addEventListener('focus', blank);
  window.addEventListener('pointerdown', (event) => {
    gesture();
    if (live() && !event.target.closest('button, a, input, select, textarea, [tabindex]')) {
      event.preventDefault();
      focus();
    }
  });
  window.addEventListener('focus', focus);
  return focus;
}
