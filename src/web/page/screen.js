// The canvas that shows the drill's 720x400 pixels at 4:3, sharp at any
// size: the pixels are scaled by the largest whole number that fits (nearest
// neighbour), then smoothly the rest of the way, in device pixels.
const kWidth = 720;
const kHeight = 400;

export class ScreenCanvas {
  constructor(canvas, frame) {
    this.canvas = canvas;
    this.frame = frame;  // the element whose size the screen fills
    this.view = canvas.getContext('2d', { alpha: false });
    this.source = document.createElement('canvas');
    this.source.width = kWidth;
    this.source.height = kHeight;
    this.sourceContext = this.source.getContext('2d', { alpha: false });
    this.stage = document.createElement('canvas');
    this.stageContext = this.stage.getContext('2d', { alpha: false });
    this.image = null;
    this.paints = 0;  // canvas updates, for the page's tools
    // A new size of the page, or of its device pixels (zoom, another screen).
    new ResizeObserver(() => this.resize()).observe(frame);
    window.addEventListener('resize', () => this.resize());
    this.resize();
  }

  // The module's pixel buffer (RGBA bytes, 720 x 400), once it exists.
  attach(heap, address) {
    this.image = new ImageData(new Uint8ClampedArray(heap.buffer, address, kWidth * kHeight * 4),
                               kWidth, kHeight);
  }

  resize() {
    const ratio = window.devicePixelRatio || 1;
    const room = this.frame.getBoundingClientRect();
    let cssWidth = Math.max(1, Math.floor(room.width));
    let cssHeight = Math.floor(cssWidth * 3 / 4);
    if (cssHeight > room.height) {
      cssHeight = Math.max(1, Math.floor(room.height));
      cssWidth = Math.floor(cssHeight * 4 / 3);
    }
    this.canvas.style.width = `${cssWidth}px`;
    this.canvas.style.height = `${cssHeight}px`;
    this.canvas.width = Math.round(cssWidth * ratio);
    this.canvas.height = Math.round(cssHeight * ratio);
    this.scaleX = Math.max(1, Math.floor(this.canvas.width / kWidth));
    this.scaleY = Math.max(1, Math.floor(this.canvas.height / kHeight));
    this.stage.width = kWidth * this.scaleX;
    this.stage.height = kHeight * this.scaleY;
    this.stageContext.imageSmoothingEnabled = false;
    this.stageContext.drawImage(this.source, 0, 0, this.stage.width, this.stage.height);
    this.present();
  }

  // The rectangle (x, y, width, height) of the pixel buffer has changed.
  blit(x, y, width, height) {
    if (!this.image) return;
    this.sourceContext.putImageData(this.image, 0, 0, x, y, width, height);
    this.stageContext.drawImage(this.source, x, y, width, height, x * this.scaleX, y * this.scaleY,
                                width * this.scaleX, height * this.scaleY);
    this.present();
  }

  present() {
    this.view.imageSmoothingEnabled = true;
    this.view.imageSmoothingQuality = 'high';
    this.view.drawImage(this.stage, 0, 0, this.canvas.width, this.canvas.height);
    this.paints += 1;
  }
}
