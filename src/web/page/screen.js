// The canvas that shows the drill's 720x400 pixels at 4:3, sharp at any
// size and light to keep up to date. The canvas holds the pixels scaled by
// whole numbers (nearest neighbour), at least as large as the picture is in
// device pixels; the browser's compositor shrinks it the rest of the way
// (by less than one whole step, smoothly), so an edge between two cells
// blends over at most one device pixel. Only the rectangle the module says
// changed is drawn again: one cell for a blink of the cursor.
import { fitScreen, makeCopyCanvas } from './canvas-setup.js';

const kWidth = 720;
const kHeight = 400;
const kKeptDraws = 256;

export class ScreenCanvas {
  constructor(canvas, frame, cursor) {
    this.canvas = canvas;
    this.cursorElement = cursor;  // the cursor: an element over the canvas
    this.cursorState = null;
    this.frame = frame;  // the element whose size the screen fills
    this.view = canvas.getContext('2d', { alpha: false });
    this.sourceContext = null;  // the pixels at 1x, copied in and drawn from
    this.image = null;
    this.paints = 0;   // canvas updates, for the page's tools
    this.draws = [];   // the last updates' rectangles, in the module's pixels
    this.scaleX = 1;
    this.scaleY = 1;
  }

  // The module's pixel buffer (RGBA bytes, 720 x 400), once it exists:
  // `heap` gives the module's memory as it is now (it is a new buffer each
  // time the memory grows). The canvas is shown and takes its size first,
  // so the first screen is drawn once, at the size it is shown. The page's
  // early script may have made the copy canvas and given the hidden canvas
  // its size, each filled once, so that their memory is ready for the first
  // screen; a size is not set again (that would clear it) while it is right.
  attach(heap, address) {
    const made = self.letrdrilSource;
    this.sourceContext = made && made.canvas.width === kWidth && made.canvas.height === kHeight
      ? made : makeCopyCanvas();
    this.source = this.sourceContext.canvas;
    this.canvas.hidden = false;
    this.resize();
    // A new size of the page, or of its device pixels (zoom, another screen).
    new ResizeObserver(() => this.resize()).observe(this.frame);
    window.addEventListener('resize', () => this.resize());
    this.heap = heap;
    this.address = address;
    this.pixels();
    this.redraw();
  }

  // The pixels as an image over the memory's present buffer.
  pixels() {
    const buffer = this.heap().buffer;
    if (!this.image || this.image.data.buffer !== buffer) {
      this.image = new ImageData(new Uint8ClampedArray(buffer, this.address, kWidth * kHeight * 4),
                                 kWidth, kHeight);
    }
    return this.image;
  }

  resize() {
    const ratio = window.devicePixelRatio || 1;
    const room = this.frame.getBoundingClientRect();
    const { roomWidth, roomHeight, width, height, scaleX, scaleY, canvasWidth, canvasHeight } =
      fitScreen(room.width, room.height, ratio);
    // Centred on whole device pixels, so the compositor's last step starts
    // on a pixel edge.
    this.canvas.style.width = `${width / ratio}px`;
    this.canvas.style.height = `${height / ratio}px`;
    this.canvas.style.marginLeft = `${Math.floor((roomWidth - width) / 2) / ratio}px`;
    this.canvas.style.marginTop = `${Math.floor((roomHeight - height) / 2) / ratio}px`;
    this.placeCursor();
    this.scaleX = scaleX;
    this.scaleY = scaleY;
    if (this.canvas.width === canvasWidth && this.canvas.height === canvasHeight) return;
    this.canvas.width = canvasWidth;
    this.canvas.height = canvasHeight;
    this.redraw();
  }

  // The cursor: on (visible) at row and column (1-based), scan lines first
  // to last of the cell, in `rgba` (bytes R, G, B, A from the low one),
  // blinking with phases of `phaseMs`. Its blink is a CSS animation, which
  // the browser's compositor runs: no task of the page for a blink.
  cursor(visible, row, column, first, last, rgba, phaseMs) {
    const state = visible ? [row, column, first, last, rgba, phaseMs].join() : '';
    if (state === this.cursorState) return;
    this.cursorState = state;
    const element = this.cursorElement;
    if (!visible) {
      element.hidden = true;
      return;
    }
    this.cursorPlace = { row, column, first, last };
    const hex = (value) => value.toString(16).padStart(2, '0');
    element.style.backgroundColor = `#${hex(rgba & 255)}${hex((rgba >> 8) & 255)}${hex((rgba >> 16) & 255)}`;
    const period = 2 * phaseMs;
    if (element.style.animationDuration !== `${period}ms`) {
      element.style.animationDuration = `${period}ms`;
      // Phases counted from the clock's origin, as the pixels count them.
      element.style.animationDelay = `${-(document.timeline.currentTime % period)}ms`;
    }
    this.placeCursor();
    element.hidden = false;
  }

  placeCursor() {
    if (!this.cursorPlace) return;
    const { row, column, first, last } = this.cursorPlace;
    const left = parseFloat(this.canvas.style.marginLeft) || 0;
    const top = parseFloat(this.canvas.style.marginTop) || 0;
    const x = (parseFloat(this.canvas.style.width) || kWidth) / kWidth;
    const y = (parseFloat(this.canvas.style.height) || kHeight) / kHeight;
    const style = this.cursorElement.style;
    style.left = `${left + (column - 1) * 9 * x}px`;
    style.top = `${top + ((row - 1) * 16 + first) * y}px`;
    style.width = `${9 * x}px`;
    style.height = `${(last - first + 1) * y}px`;
  }

  redraw() {
    if (this.image) this.blit(0, 0, kWidth, kHeight);
  }

  // The rectangle (x, y, width, height) of the pixel buffer has changed.
  blit(x, y, width, height) {
    if (!this.image) return;
    this.sourceContext.putImageData(this.pixels(), 0, 0, x, y, width, height);
    this.view.imageSmoothingEnabled = false;
    this.view.drawImage(this.source, x, y, width, height, x * this.scaleX, y * this.scaleY,
                        width * this.scaleX, height * this.scaleY);
    this.paints += 1;
    this.draws.push([x, y, width, height]);
    if (this.draws.length > kKeptDraws) this.draws.shift();
  }
}
