// WaylandPresenter: wl_shm buffers in memory files, their releases, and
// the attach, damage and commit of each frame.
#include "window/wayland_presenter.h"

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

// The registry's globals: wl_shm, bound at version 1 (all that is used).
struct ShmSearch {
  const WaylandClient* client;
  wl_proxy* shm = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto* search = static_cast<ShmSearch*>(data);
  if (search->shm || std::strcmp(interface, "wl_shm") != 0) return;
  wl_argument arguments[4];
  arguments[0].u = name;
  arguments[1].s = search->client->shm_interface->name;
  arguments[2].u = 1;
  arguments[3].o = nullptr;
  search->shm =
      search->client->Send(registry, WL_REGISTRY_BIND, search->client->shm_interface, arguments, 1);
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
  ShmSearch search{&client};
  Listen(client, presenter->registry_, kRegistryListener, &search);
  if (client.roundtrip_queue(window.display(), presenter->queue_) < 0 || !search.shm) {
    if (search.shm) client.destroy(search.shm);
    return nullptr;
  }
  presenter->shm_ = search.shm;
  return presenter;
}

WaylandPresenter::~WaylandPresenter() {
  ReleaseBuffers();
  if (shm_) client_.destroy(shm_);
  if (registry_) client_.destroy(registry_);
  if (queue_) client_.queue_destroy(queue_);
}

void WaylandPresenter::ReleaseBuffers() {
  buffers_.clear();
  shown_ = writing_ = nullptr;
}

std::unique_ptr<WaylandPresenter::Buffer> WaylandPresenter::MakeBuffer() {
  auto buffer = std::make_unique<Buffer>();
  buffer->client = &client_;
  const int stride = width_ * 4;
  buffer->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_);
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
  buffer_arguments[2].i = width_;
  buffer_arguments[3].i = height_;
  buffer_arguments[4].i = stride;
  buffer_arguments[5].u = WL_SHM_FORMAT_XRGB8888;  // 0x..RRGGBB, as the scaler writes
  buffer->buffer =
      client_.Send(pool, WL_SHM_POOL_CREATE_BUFFER, client_.buffer_interface, buffer_arguments);
  // The pool's memory stays as long as a buffer made from it.
  client_.SendAndDestroy(pool, WL_SHM_POOL_DESTROY);
  if (!buffer->buffer) return nullptr;
  Listen(client_, buffer->buffer, Buffer::kListener, buffer.get());
  buffer->behind = {0, 0, width_, height_};
  return buffer;
}

bool WaylandPresenter::Resize() {
  int width = 0, height = 0;
  WindowSizeInPixels(window_.sdl_window(), &width, &height);
  if (width == width_ && height == height_ && !buffers_.empty()) return true;
  ReleaseBuffers();
  width_ = width;
  height_ = height;
  std::unique_ptr<Buffer> first = width > 0 && height > 0 ? MakeBuffer() : nullptr;
  if (!first) {
    width_ = height_ = 0;
    return false;
  }
  buffers_.push_back(std::move(first));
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
  std::unique_ptr<Buffer> more = MakeBuffer();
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

void WaylandPresenter::EndFrame(const PixelRect& written) {
  Buffer* buffer = writing_;
  writing_ = nullptr;
  if (!buffer || written.empty()) return;
  wl_proxy* surface = reinterpret_cast<wl_proxy*>(window_.surface());
  wl_argument attach[3];
  attach[0].o = reinterpret_cast<wl_object*>(buffer->buffer);
  attach[1].i = 0;
  attach[2].i = 0;
  client_.Send(surface, WL_SURFACE_ATTACH, nullptr, attach);
  wl_argument damage[4];
  if (client_.get_version(surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    damage[0].i = written.x;
    damage[1].i = written.y;
    damage[2].i = written.width;
    damage[3].i = written.height;
    client_.Send(surface, WL_SURFACE_DAMAGE_BUFFER, nullptr, damage);
  } else {
    damage[0].i = damage[1].i = 0;  // in the surface's own units: all of it
    damage[2].i = damage[3].i = INT32_MAX;
    client_.Send(surface, WL_SURFACE_DAMAGE, nullptr, damage);
  }
  client_.Send(surface, WL_SURFACE_COMMIT, nullptr, nullptr);
  // Written out now; the compositor's answers are read when the wait finds them.
  client_.flush(window_.display());
  buffer->held = true;
  for (const auto& other : buffers_) {
    if (other.get() != buffer) other->behind = Union(other->behind, written);
  }
  shown_ = buffer;
}

std::vector<std::uint32_t> WaylandPresenter::ReadBack() {
  std::vector<std::uint32_t> pixels;
  if (!shown_) return pixels;
  pixels.assign(shown_->pixels, shown_->pixels + static_cast<std::ptrdiff_t>(width_) * height_);
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace letrdril
