// What the screen's two canvases are made of: the size the shown canvas
// takes in a room of the page, and the canvas the module's pixels are
// copied into at 1x. The page's canvas uses both, and index.html's early
// script has this file written in, to make the canvases before the page's
// script has arrived.

// The picture as large as fits the room at 4:3 in whole device pixels, and
// the canvas holding it at whole-number steps of 720x400 (at least as large
// as the picture).
export function fitScreen(roomCssWidth, roomCssHeight, ratio) {
  // The room in whole device pixels (a hair of rounding forgiven).
  const roomWidth = Math.floor(roomCssWidth * ratio + 0.01);
  const roomHeight = Math.floor(roomCssHeight * ratio + 0.01);
  let width = Math.max(1, roomWidth);
  let height = Math.floor(width * 3 / 4);
  if (height > roomHeight) {
    height = Math.max(1, roomHeight);
    width = Math.floor(height * 4 / 3);
  }
  const scaleX = Math.max(1, Math.ceil(width / 720));
  const scaleY = Math.max(1, Math.ceil(height / 400));
  return { roomWidth, roomHeight, width, height, scaleX, scaleY,
           canvasWidth: 720 * scaleX, canvasHeight: 400 * scaleY };
}

// The 1x canvas's context (null when the browser gives none).
export function makeCopyCanvas() {
  const copy = document.createElement('canvas').getContext('2d', { alpha: false });
  if (copy) {
    copy.canvas.width = 720;
    copy.canvas.height = 400;
  }
  return copy;
}
