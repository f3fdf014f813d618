// The few libwayland-client calls the window makes beside SDL, looked up in
// the libwayland-client that SDL's Wayland driver has loaded (the program
// is not linked against it, as it is not linked against SDL). The
// protocol's requests are sent through wl_proxy_marshal_array_flags with
// their opcodes, in place of the header's inline functions, which would
// need the library at link time.
#pragma once

#include <wayland-client-core.h>

#include <cstdint>

struct wl_interface;

namespace letrdril {

struct WaylandClient {
  decltype(&::wl_display_get_fd) get_fd = nullptr;
  decltype(&::wl_display_prepare_read) prepare_read = nullptr;
  decltype(&::wl_display_cancel_read) cancel_read = nullptr;
  decltype(&::wl_display_flush) flush = nullptr;
  decltype(&::wl_display_get_error) get_error = nullptr;
  decltype(&::wl_display_create_queue) create_queue = nullptr;
  decltype(&::wl_event_queue_destroy) queue_destroy = nullptr;
  decltype(&::wl_display_roundtrip_queue) roundtrip_queue = nullptr;
  decltype(&::wl_display_dispatch_queue_pending) dispatch_queue_pending = nullptr;
  decltype(&::wl_proxy_marshal_array_flags) marshal = nullptr;
  decltype(&::wl_proxy_add_listener) add_listener = nullptr;
  decltype(&::wl_proxy_destroy) destroy = nullptr;
  decltype(&::wl_proxy_get_version) get_version = nullptr;
  decltype(&::wl_proxy_set_queue) set_queue = nullptr;
  decltype(&::wl_proxy_create_wrapper) create_wrapper = nullptr;
  decltype(&::wl_proxy_wrapper_destroy) wrapper_destroy = nullptr;
  const wl_interface* registry_interface = nullptr;
  const wl_interface* shm_interface = nullptr;
  const wl_interface* shm_pool_interface = nullptr;
  const wl_interface* buffer_interface = nullptr;
  const wl_interface* compositor_interface = nullptr;
  const wl_interface* surface_interface = nullptr;
  const wl_interface* subcompositor_interface = nullptr;
  const wl_interface* subsurface_interface = nullptr;

  // Sends request `opcode` of `proxy` with `arguments`; a new object of
  // `made` when the request makes one (its proxy is returned, of
  // `version`, or of the proxy's own version when 0).
  wl_proxy* Send(void* proxy, std::uint32_t opcode, const wl_interface* made,
                 wl_argument* arguments, std::uint32_t version = 0) const;
  // Sends the destructor request `opcode` of `proxy`, and frees the proxy.
  void SendAndDestroy(void* proxy, std::uint32_t opcode) const;
};

// nullptr when libwayland-client is not loaded or lacks a call (older than 1.20).
const WaylandClient* FindWaylandClient();

}  // namespace letrdril
