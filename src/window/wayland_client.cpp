// FindWaylandClient: the calls and interfaces, from the library SDL loaded.
#include "window/wayland_client.h"

#include <dlfcn.h>

#include <mutex>

namespace letrdril {
namespace {

// Fills a table of libwayland-client's functions and interface descriptions by name at run time,
// and sends Wayland requests through it. FindWaylandClient runs FindAll once, which fills g_client
// entry by entry through Find, and returns the table only when every name was found. Send and
// SendAndDestroy call through those pointers, so they need a table obtained that way.
template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

WaylandClient g_client;
bool g_found = false;
std::once_flag g_once;

void FindAll() {
  // RTLD_NOLOAD gives a handle only if the library is already in the process. The result is kept
  // for good, so the first call has to come after SDL has loaded it.
  void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return;
  WaylandClient& c = g_client;
  // The chain stops at the first missing name and leaves the later entries unset; g_found then
  // stays false and the partly filled table is never handed out.
  g_found = Find(library, "wl_display_get_fd", c.get_fd) &&
            Find(library, "wl_display_prepare_read", c.prepare_read) &&
            Find(library, "wl_display_cancel_read", c.cancel_read) &&
            Find(library, "wl_display_flush", c.flush) &&
            Find(library, "wl_display_get_error", c.get_error) &&
            Find(library, "wl_display_create_queue", c.create_queue) &&
            Find(library, "wl_event_queue_destroy", c.queue_destroy) &&
            Find(library, "wl_display_roundtrip_queue", c.roundtrip_queue) &&
            Find(library, "wl_display_dispatch_queue_pending", c.dispatch_queue_pending) &&
            Find(library, "wl_proxy_marshal_array_flags", c.marshal) &&
            Find(library, "wl_proxy_add_listener", c.add_listener) &&
            Find(library, "wl_proxy_destroy", c.destroy) &&
            Find(library, "wl_proxy_get_version", c.get_version) &&
            Find(library, "wl_proxy_set_queue", c.set_queue) &&
            Find(library, "wl_proxy_create_wrapper", c.create_wrapper) &&
            Find(library, "wl_proxy_wrapper_destroy", c.wrapper_destroy) &&
            Find(library, "wl_registry_interface", c.registry_interface) &&
            Find(library, "wl_shm_interface", c.shm_interface) &&
            Find(library, "wl_shm_pool_interface", c.shm_pool_interface) &&
            Find(library, "wl_buffer_interface", c.buffer_interface) &&
            Find(library, "wl_compositor_interface", c.compositor_interface) &&
            Find(library, "wl_surface_interface", c.surface_interface) &&
            Find(library, "wl_subcompositor_interface", c.subcompositor_interface) &&
            Find(library, "wl_subsurface_interface", c.subsurface_interface);
  dlclose(library);  // SDL keeps it loaded for as long as its video runs
}

}  // namespace

// A version of 0 means the proxy's own, so an object made from a proxy at version 4 is also at 4.
// Binding a global from the registry needs an explicit version, as the new object's differs from
// the registry's.
wl_proxy* WaylandClient::Send(void* proxy, std::uint32_t opcode, const wl_interface* made,
                              wl_argument* arguments, std::uint32_t version) const {
  auto* target = static_cast<wl_proxy*>(proxy);
  return marshal(target, opcode, made, version ? version : get_version(target), 0, arguments);
}

// The flag destroys the proxy in the same call that sends the request, so the pointer must not be
// used afterwards. It suits only requests without arguments.
void WaylandClient::SendAndDestroy(void* proxy, std::uint32_t opcode) const {
  auto* target = static_cast<wl_proxy*>(proxy);
  marshal(target, opcode, nullptr, get_version(target), WL_MARSHAL_FLAG_DESTROY, nullptr);
}

const WaylandClient* FindWaylandClient() {
  // Threads arriving during the first search wait for it to end, so g_found and g_client can be
  // read without a lock.
  std::call_once(g_once, FindAll);
  return g_found ? &g_client : nullptr;
}

}  // namespace letrdril
