// WaylandPresenter: wl_shm buffers in memory files, their releases, and
// the attach, damage and commit of each frame.
#include "window/wayland_presenter.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "window/sdl_library.h"

namespace letrdril {
namespace {

// Two buffers take turns; a third is made only while both are still held
// after a round trip to the compositor.
constexpr std::size_t kMostBuffers = 3;

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {x, y, right - x, bottom - y};
}

template <typename Listener>
void Listen(const WaylandClient& client, wl_proxy* proxy, const Listener& listener, void* data) {
  client.add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)),
                      data);
}

// The registry's globals the presenter binds: wl_shm, wl_compositor and
// wl_subcompositor, each at the version it needs.
struct Globals {
  const WaylandClient* client;
  wl_proxy* shm = nullptr;
  wl_proxy* compositor = nullptr;
  wl_proxy* subcompositor = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  const WaylandClient& client = *globals->client;
  struct Wanted {
    const wl_interface* interface;
    std::uint32_t version;
    wl_proxy** bound;
  };
  // wl_compositor 3: the surface's buffer scale.
  const Wanted wanted[] = {{client.shm_interface, 1, &globals->shm},
                           {client.compositor_interface, 3, &globals->compositor},
                           {client.subcompositor_interface, 1, &globals->subcompositor}};
  for (const Wanted& w : wanted) {
    if (*w.bound || std::strcmp(interface, w.interface->name) != 0 || version < w.version) continue;
    wl_argument arguments[4];
    arguments[0].u = name;
    arguments[1].s = w.interface->name;
    arguments[2].u = w.version;
    arguments[3].o = nullptr;
    *w.bound = client.Send(registry, WL_REGISTRY_BIND, w.interface, arguments, w.version);
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

}  // namespace

struct WaylandPresenter::Buffer {
  const WaylandClient* client = nullptr;
  wl_proxy* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
  bool held = false;  // attached, and not yet released by the compositor
  PixelRect behind;   // what changed on screen since this buffer was written

  ~Buffer() {
    if (buffer) client->SendAndDestroy(buffer, WL_BUFFER_DESTROY);
    if (pixels) munmap(pixels, bytes);
  }
  static void OnRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->held = false; }
  static constexpr wl_buffer_listener kListener = {&OnRelease};
};

WaylandPresenter::WaylandPresenter(WaylandWindow& window)
    : window_(window), client_(window.client()) {}

std::unique_ptr<WaylandPresenter> WaylandPresenter::Create(WaylandWindow& window) {
  std::unique_ptr<WaylandPresenter> presenter(new WaylandPresenter(window));
  const WaylandClient& client = window.client();
  // The registry, and so wl_shm and all made from it, on a queue of the
  // presenter's own: SDL's dispatch runs none of these listeners, and this
  // round trip none of SDL's.
  presenter->queue_ = client.create_queue(window.display());
  if (!presenter->queue_) return nullptr;
  auto* display = static_cast<wl_proxy*>(client.create_wrapper(window.display()));
  if (!display) return nullptr;
  client.set_queue(display, presenter->queue_);
  wl_argument made[1];
  made[0].o = nullptr;
  presenter->registry_ =
      client.Send(display, WL_DISPLAY_GET_REGISTRY, client.registry_interface, made);
  client.wrapper_destroy(display);
  if (!presenter->registry_) return nullptr;
  Globals globals{&client};
  Listen(client, presenter->registry_, kRegistryListener, &globals);
  const bool answered = client.roundtrip_queue(window.display(), presenter->queue_) >= 0;
  presenter->shm_ = globals.shm;
  presenter->compositor_ = globals.compositor;
  presenter->subcompositor_ = globals.subcompositor;
  if (!answered || !presenter->shm_ || !presenter->compositor_ || !presenter->subcompositor_) {
    return nullptr;
  }
  // The presenter's own surface, a subsurface of SDL's at its top left that
  // shows each commit at once (desynchronised from SDL's).
  wl_argument made_surface[1];
  made_surface[0].o = nullptr;
  presenter->surface_ = client.Send(presenter->compositor_, WL_COMPOSITOR_CREATE_SURFACE,
                                    client.surface_interface, made_surface);
  if (!presenter->surface_) return nullptr;
  wl_argument made_subsurface[3];
  made_subsurface[0].o = nullptr;
  made_subsurface[1].o = reinterpret_cast<wl_object*>(presenter->surface_);
  made_subsurface[2].o = reinterpret_cast<wl_object*>(window.surface());
  presenter->subsurface_ = client.Send(presenter->subcompositor_, WL_SUBCOMPOSITOR_GET_SUBSURFACE,
                                       client.subsurface_interface, made_subsurface);
  if (!presenter->subsurface_) return nullptr;
  wl_argument at[2];
  at[0].i = at[1].i = 0;
  client.Send(presenter->subsurface_, WL_SUBSURFACE_SET_POSITION, nullptr, at);
  client.Send(presenter->subsurface_, WL_SUBSURFACE_SET_DESYNC, nullptr, nullptr);
  return presenter;
}

WaylandPresenter::~WaylandPresenter() {
  ReleaseBuffers();
  parent_buffer_.reset();
  if (subsurface_) client_.SendAndDestroy(subsurface_, WL_SUBSURFACE_DESTROY);
  if (surface_) client_.SendAndDestroy(surface_, WL_SURFACE_DESTROY);
  for (wl_proxy* global : {shm_, compositor_, subcompositor_, registry_}) {
    if (global) client_.destroy(global);
  }
  if (queue_) client_.queue_destroy(queue_);
}

void WaylandPresenter::ReleaseBuffers() {
  buffers_.clear();
  shown_ = writing_ = nullptr;
}

std::unique_ptr<WaylandPresenter::Buffer> WaylandPresenter::MakeBuffer(int width, int height) {
  auto buffer = std::make_unique<Buffer>();
  buffer->client = &client_;
  const int stride = width * 4;
  buffer->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (buffer->bytes > INT_MAX) return nullptr;
  const int fd = memfd_create("letrdril-window", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* pixels = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(buffer->bytes)) == 0) {
    pixels = mmap(nullptr, buffer->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  buffer->pixels = static_cast<std::uint32_t*>(pixels);
  wl_argument pool_arguments[3];
  pool_arguments[0].o = nullptr;
  pool_arguments[1].h = fd;  // sent as a copy: closed here after
  pool_arguments[2].i = static_cast<std::int32_t>(buffer->bytes);
  wl_proxy* pool =
      client_.Send(shm_, WL_SHM_CREATE_POOL, client_.shm_pool_interface, pool_arguments);
  close(fd);
  if (!pool) return nullptr;
  wl_argument buffer_arguments[6];
  buffer_arguments[0].o = nullptr;
  buffer_arguments[1].i = 0;
  buffer_arguments[2].i = width;
  buffer_arguments[3].i = height;
  buffer_arguments[4].i = stride;
  buffer_arguments[5].u = WL_SHM_FORMAT_XRGB8888;  // 0x..RRGGBB, as the scaler writes
  buffer->buffer =
      client_.Send(pool, WL_SHM_POOL_CREATE_BUFFER, client_.buffer_interface, buffer_arguments);
  // The pool's memory stays as long as a buffer made from it.
  client_.SendAndDestroy(pool, WL_SHM_POOL_DESTROY);
  if (!buffer->buffer) return nullptr;
  Listen(client_, buffer->buffer, Buffer::kListener, buffer.get());
  buffer->behind = {0, 0, width, height};
  return buffer;
}

bool WaylandPresenter::Resize() {
  int width = 0, height = 0;
  WindowSizeInPixels(window_.sdl_window(), &width, &height);
  if (width == width_ && height == height_ && !buffers_.empty()) return true;
  ReleaseBuffers();
  width_ = width;
  height_ = height;
  std::unique_ptr<Buffer> first = width > 0 && height > 0 ? MakeBuffer(width, height) : nullptr;
  if (!first) {
    width_ = height_ = 0;
    return false;
  }
  buffers_.push_back(std::move(first));
  // The scale SDL gave its own surface (HiDPI), for the presenter's too.
  int logical_width = 0, logical_height = 0;
  SDL_GetWindowSize(window_.sdl_window(), &logical_width, &logical_height);
  wl_argument scale[1];
  scale[0].i = logical_width > 0 ? std::max(1, width / logical_width) : 1;
  client_.Send(surface_, WL_SURFACE_SET_BUFFER_SCALE, nullptr, scale);
  return true;
}

WaylandPresenter::Buffer* WaylandPresenter::FreeBuffer() {
  const auto free = [this]() -> Buffer* {
    client_.dispatch_queue_pending(window_.display(), queue_);
    for (const auto& buffer : buffers_) {
      if (!buffer->held) return buffer.get();
    }
    return nullptr;
  };
  if (Buffer* buffer = free()) return buffer;
  // The compositor has most likely released one already: its answer is
  // awaited before a buffer more is made.
  if (client_.roundtrip_queue(window_.display(), queue_) < 0) return nullptr;
  if (Buffer* buffer = free()) return buffer;
  if (buffers_.size() >= kMostBuffers) return nullptr;
  std::unique_ptr<Buffer> more = MakeBuffer(width_, height_);
  if (!more) return nullptr;
  buffers_.push_back(std::move(more));
  return buffers_.back().get();
}

std::uint32_t* WaylandPresenter::BeginFrame(int* pitch) {
  writing_ = buffers_.empty() ? nullptr : FreeBuffer();
  if (!writing_) return nullptr;
  // Brought up to date with the frame on screen where it fell behind.
  const PixelRect& behind = writing_->behind;
  if (shown_ && shown_ != writing_ && !behind.empty()) {
    for (int y = behind.y; y < behind.y + behind.height; ++y) {
      const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * width_ + behind.x;
      std::memcpy(writing_->pixels + row, shown_->pixels + row,
                  static_cast<std::size_t>(behind.width) * 4);
    }
  }
  writing_->behind = {};
  *pitch = width_;
  return writing_->pixels;
}

void WaylandPresenter::EndFrame(std::span<const PixelRect> written) {
  Buffer* buffer = writing_;
  writing_ = nullptr;
  if (!buffer || written.empty()) return;
  wl_proxy* surface = surface_;
  wl_argument attach[3];
  attach[0].o = reinterpret_cast<wl_object*>(buffer->buffer);
  attach[1].i = 0;
  attach[2].i = 0;
  client_.Send(surface, WL_SURFACE_ATTACH, nullptr, attach);
  wl_argument damage[4];
  if (client_.get_version(surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    for (const PixelRect& rect : written) {
      damage[0].i = rect.x;
      damage[1].i = rect.y;
      damage[2].i = rect.width;
      damage[3].i = rect.height;
      client_.Send(surface, WL_SURFACE_DAMAGE_BUFFER, nullptr, damage);
    }
  } else {
    damage[0].i = damage[1].i = 0;  // in the surface's own units: all of it
    damage[2].i = damage[3].i = INT32_MAX;
    client_.Send(surface, WL_SURFACE_DAMAGE, nullptr, damage);
  }
  client_.Send(surface, WL_SURFACE_COMMIT, nullptr, nullptr);
  if (!parent_buffer_ || parent_width_ != width_ || parent_height_ != height_) MapParent();
  // Written out now; the compositor's answers are read when the wait finds them.
  client_.flush(window_.display());
  buffer->held = true;
  // The other buffers catch up by the box around what was written.
  for (const auto& other : buffers_) {
    if (other.get() == buffer) continue;
    for (const PixelRect& rect : written) other->behind = Union(other->behind, rect);
  }
  shown_ = buffer;
}

void WaylandPresenter::MapParent() {
  // SDL's surface shows (and with it the subsurface) once it has a buffer,
  // of the window's size so that the compositor places and sizes the
  // window by it; left unwritten (black), under the picture, committed once
  // a size. SDL's own frame callback on it is answered then, not at every
  // frame.
  parent_buffer_ = MakeBuffer(width_, height_);
  if (!parent_buffer_) return;
  parent_width_ = width_;
  parent_height_ = height_;
  wl_proxy* parent = reinterpret_cast<wl_proxy*>(window_.surface());
  wl_argument attach[3];
  attach[0].o = reinterpret_cast<wl_object*>(parent_buffer_->buffer);
  attach[1].i = attach[2].i = 0;
  client_.Send(parent, WL_SURFACE_ATTACH, nullptr, attach);
  wl_argument damage[4];
  damage[0].i = damage[1].i = 0;
  damage[2].i = damage[3].i = INT32_MAX;
  client_.Send(parent, WL_SURFACE_DAMAGE, nullptr, damage);
  client_.Send(parent, WL_SURFACE_COMMIT, nullptr, nullptr);
}

std::vector<std::uint32_t> WaylandPresenter::ReadBack() {
  std::vector<std::uint32_t> pixels;
  if (!shown_) return pixels;
  pixels.assign(shown_->pixels, shown_->pixels + static_cast<std::ptrdiff_t>(width_) * height_);
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace letrdril
