// The page as an app on a device: the stage kept inside the visible part of
// the viewport (a phone's soft keyboard takes the lower part of it), and the
// service worker that keeps every file of the page for use offline.

// Sizes the stage to the visual viewport whenever it changes (a soft
// keyboard opens or closes). Until it first changes it is the layout
// viewport, which the style sheet assumes, so it is not read at the start:
// reading it forces a layout of its own.
export function followViewport(stage) {
  const viewport = window.visualViewport;
  if (!viewport) return;
  const follow = () => {
    stage.style.setProperty('--view-height', `${viewport.height}px`);
    stage.style.setProperty('--view-top', `${viewport.offsetTop}px`);
  };
  viewport.addEventListener('resize', follow);
  viewport.addEventListener('scroll', follow);
}

// Registers the service worker (sw.js, written at build time with the list
// of the page's files and their version). A new version waits until no page
// of the old one is open, so one page never mixes files of two versions.
export function keepOffline(base) {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register(new URL('sw.js', base), { scope: base.pathname })
    .catch(() => {});  // no offline copy: the page works online as before
}
