// The Wayland presenter: the window's pixels in wl_shm buffers attached to
// a subsurface of SDL's window surface, the changed rectangle damaged and
// committed, and the request written out at once without waiting for the
// compositor. A surface of its own: SDL keeps a frame callback on its
// surface, answered at the compositor's next repaint after each commit of
// that surface, which would wake the program a second time every frame. A buffer
// the compositor still holds is never written: the next frame goes into
// another (two, a third only while both are held), first brought up to
// date from the frame last shown where it fell behind. SDL's own
// framebuffer on Wayland is a GL texture sent whole each frame, with the
// GL driver's threads awake at every blink; this keeps a blink to one
// small rectangle and one write. Create gives nullptr where the compositor
// offers no wl_shm or no subsurfaces (then SDL's presenter is used).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "window/presenter.h"
#include "window/wayland_window.h"

struct wl_event_queue;

namespace letrdril {

class WaylandPresenter : public Presenter {
 public:
  static std::unique_ptr<WaylandPresenter> Create(WaylandWindow& window);
  ~WaylandPresenter() override;
  WaylandPresenter(const WaylandPresenter&) = delete;
  WaylandPresenter& operator=(const WaylandPresenter&) = delete;

  bool Resize() override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  std::uint32_t* BeginFrame(int* pitch) override;
  void EndFrame(std::span<const PixelRect> written) override;
  std::vector<std::uint32_t> ReadBack() override;

 private:
  struct Buffer;
  explicit WaylandPresenter(WaylandWindow& window);
  std::unique_ptr<Buffer> MakeBuffer(int width, int height);
  // Gives SDL's surface its buffer, so that it and the subsurface show.
  void MapParent();
  void ReleaseBuffers();
  // A buffer the compositor does not hold (nullptr when none can be had).
  Buffer* FreeBuffer();

  WaylandWindow& window_;
  const WaylandClient& client_;
  wl_event_queue* queue_ = nullptr;  // the presenter's own: the buffers' releases
  wl_proxy* registry_ = nullptr;
  wl_proxy* shm_ = nullptr;
  wl_proxy* compositor_ = nullptr;
  wl_proxy* subcompositor_ = nullptr;
  wl_proxy* surface_ = nullptr;  // the presenter's own, on SDL's
  wl_proxy* subsurface_ = nullptr;
  std::unique_ptr<Buffer> parent_buffer_;  // SDL's surface's own, unwritten
  int parent_width_ = 0;
  int parent_height_ = 0;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* shown_ = nullptr;    // the buffer of the frame last committed
  Buffer* writing_ = nullptr;  // between BeginFrame and EndFrame
  int width_ = 0;
  int height_ = 0;
};

}  // namespace letrdril
