// The keyboard of the page: every keydown goes to the drill, which says
// whether it takes the key (the browser then does nothing with it), and text
// that arrives without a keydown of its own (composed characters such as é,
// pasted text) through the hidden text field that keeps the focus.
const kShift = 1;
const kAlt = 2;
const kControl = 4;

export function attachKeys(module, field, onKey) {
  const encoder = new TextEncoder();
  const codeAddress = module._letrdril_web_key_code();
  const textAddress = module._letrdril_web_key_text();
  const put = (text, address, size) => {
    const { written } = encoder.encodeInto(text, module.HEAPU8.subarray(address, address + size - 1));
    module.HEAPU8[address + written] = 0;
  };

  // The gesture's own work (starting the audio) waits until the key is shown.
  const gesture = () => setTimeout(onKey, 0);
  window.addEventListener('keydown', (event) => {
    gesture();
    // The page's own controls (and the question before records are
    // forgotten) keep their keys: Enter and Space press, Esc cancels.
    if (event.target instanceof Element && event.target.closest('#controls, dialog')) return;
    if (event.isComposing) return;
    const modifiers = (event.shiftKey ? kShift : 0) | (event.altKey ? kAlt : 0) |
                      (event.ctrlKey ? kControl : 0);
    put(event.code, codeAddress, 64);
    put(event.key, textAddress, 256);
    if (module._letrdril_web_key_down(modifiers)) event.preventDefault();
  }, true);

  field.addEventListener('input', () => {
    const text = field.value;
    field.value = '';
    if (!text) return;
    put(text, textAddress, 256);
    module._letrdril_web_text();
  });

  const focus = () => field.focus({ preventScroll: true });
  window.addEventListener('pointerdown', (event) => {
    gesture();
    if (event.target.tagName !== 'BUTTON' && event.target.tagName !== 'A') {
      event.preventDefault();
      focus();
    }
  });
  window.addEventListener('focus', focus);
  focus();
}
