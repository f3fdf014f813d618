// X11ShmPresenter: a shared-memory XImage the size of the window, and its present.
#include "window/x11_shm_presenter.h"

#include <SDL.h>

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/xcb.h>
// clang-format on
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>

namespace letrdril {
namespace {

// The Xlib and shared-memory functions used, from the libraries SDL loaded.
struct XFunctions {
  decltype(&::XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&::XCreateGC) create_gc = nullptr;
  decltype(&::XFreeGC) free_gc = nullptr;
  decltype(&::XFlush) flush = nullptr;
  // Sends Xlib's buffered requests, as extension libraries do; the part of
  // XFlush that writes (XFlush then reads the connection for events as well).
  decltype(&::_XSend) send = nullptr;
  // What xcb has read from the connection in all: a write that finds the
  // connection readable reads it into xcb's queue, where only Xlib's reading
  // functions hand the events on.
  xcb_connection_t* (*xcb_connection)(Display*) = nullptr;
  decltype(&::xcb_total_read) total_read = nullptr;
  decltype(&::XEventsQueued) events_queued = nullptr;
  decltype(&::XShmQueryExtension) shm_query_extension = nullptr;
  decltype(&::XShmCreateImage) shm_create_image = nullptr;
  decltype(&::XShmAttach) shm_attach = nullptr;
  decltype(&::XShmDetach) shm_detach = nullptr;
  decltype(&::XShmPutImage) shm_put_image = nullptr;
};
XFunctions g_x;

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

bool FindFunctions() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xlib_xcb = dlopen("libX11-xcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  bool found = xlib && xext;
  // Without these, XFlush sends (and reads the connection after).
  const bool quiet_send = found && xlib_xcb && xcb && Find(xlib, "_XSend", g_x.send) &&
                          Find(xlib, "XEventsQueued", g_x.events_queued) &&
                          Find(xlib_xcb, "XGetXCBConnection", g_x.xcb_connection) &&
                          Find(xcb, "xcb_total_read", g_x.total_read);
  if (!quiet_send) g_x.send = nullptr;
  if (found) {
    found = Find(xlib, "XGetWindowAttributes", g_x.get_window_attributes) &&
            Find(xlib, "XCreateGC", g_x.create_gc) && Find(xlib, "XFreeGC", g_x.free_gc) &&
            Find(xlib, "XFlush", g_x.flush) &&
            Find(xext, "XShmQueryExtension", g_x.shm_query_extension) &&
            Find(xext, "XShmCreateImage", g_x.shm_create_image) &&
            Find(xext, "XShmAttach", g_x.shm_attach) && Find(xext, "XShmDetach", g_x.shm_detach) &&
            Find(xext, "XShmPutImage", g_x.shm_put_image);
  }
  // SDL keeps them loaded for as long as its video runs.
  if (xlib) dlclose(xlib);
  if (xext) dlclose(xext);
  if (xlib_xcb) dlclose(xlib_xcb);
  if (xcb) dlclose(xcb);
  return found;
}

// Shared memory is the same only when the server runs on this machine.
bool LocalDisplay(Display* display) {
  const char* name = DisplayString(display);
  if (!name) return false;
  return name[0] == ':' || std::strncmp(name, "unix:", 5) == 0;
}

constexpr int kHostByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

}  // namespace

struct X11ShmPresenter::Segment {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
};

X11ShmPresenter::X11ShmPresenter(X11Window& window) : window_(window) {}

std::unique_ptr<X11ShmPresenter> X11ShmPresenter::Create(X11Window& window) {
  auto* display = static_cast<Display*>(window.display());
  if (!FindFunctions() || !LocalDisplay(display) || !g_x.shm_query_extension(display)) {
    return nullptr;
  }
  XWindowAttributes attributes{};
  if (!g_x.get_window_attributes(display, window.window(), &attributes) || !attributes.visual) {
    return nullptr;
  }
  // The scaler writes 0xRRGGBB into 32-bit pixels.
  const Visual* visual = attributes.visual;
  if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    return nullptr;
  }
  std::unique_ptr<X11ShmPresenter> image(new X11ShmPresenter(window));
  image->visual_ = attributes.visual;
  image->depth_ = attributes.depth;
  image->gc_ = g_x.create_gc(display, window.window(), 0, nullptr);
  if (!image->gc_) return nullptr;
  return image;
}

X11ShmPresenter::~X11ShmPresenter() {
  Release();
  if (gc_) g_x.free_gc(static_cast<Display*>(window_.display()), static_cast<GC>(gc_));
  g_x.flush(static_cast<Display*>(window_.display()));
}

void X11ShmPresenter::Release() {
  if (!segment_) return;
  // The server detaches once it has handled the requests before; its own
  // mapping keeps the memory until then.
  g_x.shm_detach(static_cast<Display*>(window_.display()), &segment_->info);
  shmdt(segment_->info.shmaddr);
  // The pixels and the segment's record are not Xlib's to free.
  segment_->image->data = nullptr;
  segment_->image->obdata = nullptr;
  XDestroyImage(segment_->image);
  segment_.reset();
  width_ = height_ = 0;
}

bool X11ShmPresenter::Resize(int width, int height) {
  if (segment_ && width == width_ && height == height_) return true;
  Release();
  if (width <= 0 || height <= 0) return false;
  auto* display = static_cast<Display*>(window_.display());
  auto segment = std::make_unique<Segment>();
  XImage* image = g_x.shm_create_image(
      display, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_), ZPixmap, nullptr,
      &segment->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return false;
  const auto drop = [&] {
    image->obdata = nullptr;
    XDestroyImage(image);
    return false;
  };
  if (image->bits_per_pixel != 32 || image->byte_order != kHostByteOrder ||
      image->bytes_per_line % 4 != 0) {
    return drop();
  }
  const std::size_t bytes =
      static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
  segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment->info.shmid < 0) return drop();
  void* address = shmat(segment->info.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(segment->info.shmid, IPC_RMID, nullptr);
    return drop();
  }
  segment->info.shmaddr = static_cast<char*>(address);
  segment->info.readOnly = False;
  image->data = segment->info.shmaddr;
  g_x.shm_attach(display, &segment->info);
  const bool attached = window_.SyncCatchingErrors();
  // Freed by the system once both sides have detached, even after a crash.
  shmctl(segment->info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(address);
    image->data = nullptr;
    return drop();
  }
  segment->image = image;
  segment_ = std::move(segment);
  width_ = width;
  height_ = height;
  return true;
}

bool X11ShmPresenter::Resize() {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_.sdl_window(), &width, &height);
  return Resize(width, height);
}

std::uint32_t* X11ShmPresenter::BeginFrame(int* pitch) {
  if (!segment_) return nullptr;
  *pitch = segment_->image->bytes_per_line / 4;
  return reinterpret_cast<std::uint32_t*>(segment_->image->data);
}

std::vector<std::uint32_t> X11ShmPresenter::ReadBack() {
  std::vector<std::uint32_t> pixels;
  if (!segment_) return pixels;
  pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  const int pitch = segment_->image->bytes_per_line / 4;
  const auto* data = reinterpret_cast<const std::uint32_t*>(segment_->image->data);
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* row = data + static_cast<std::ptrdiff_t>(y) * pitch;
    std::uint32_t* to = pixels.data() + static_cast<std::ptrdiff_t>(y) * width_;
    for (int x = 0; x < width_; ++x) to[x] = row[x] & 0xFFFFFFu;
  }
  return pixels;
}

void X11ShmPresenter::EndFrame(std::span<const PixelRect> written) {
  if (!segment_ || written.empty() || window_.gone()) return;
  auto* display = static_cast<Display*>(window_.display());
  for (const PixelRect& rect : written) {
    g_x.shm_put_image(display, window_.window(), static_cast<GC>(gc_), segment_->image, rect.x,
                      rect.y, rect.x, rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height), False);
  }
  if (!g_x.send) {
    g_x.flush(display);
    return;
  }
  // Written out now, and the connection read only when the write found
  // something there: then it is in xcb's queue, out of sight of the wait's
  // poll, and Xlib takes it up. Otherwise the events that come are read
  // when the wait finds the connection readable.
  xcb_connection_t* connection = g_x.xcb_connection(display);
  const std::uint64_t read_before = g_x.total_read(connection);
  LockDisplay(display);
  g_x.send(display, nullptr, 0);
  UnlockDisplay(display);
  if (g_x.total_read(connection) != read_before) g_x.events_queued(display, QueuedAfterReading);
}

}  // namespace letrdril
