// The screen's size in a room of the page: the picture as large as fits at
// 4:3 in whole device pixels, and the whole-number steps of 720x400 that the
// canvas holds it at (at least as large as the picture). The page's canvas
// uses it, and index.html's early script has it written in, to give the
// canvas its size before the page's script has arrived.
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
  return { roomWidth, roomHeight, width, height, scaleX, scaleY };
}
