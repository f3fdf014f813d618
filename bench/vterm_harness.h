// The pseudo-terminal harness of the tests, compiled into a benchmark that
// links the terminal and sound libraries only: libvterm is loaded when the
// benchmark starts, and each function the harness calls forwards to it.
#pragma once

#include <dlfcn.h>

#include "../tests/support/pty_harness.cpp"

// libvterm, resolved at run time: each function the harness calls forwards
// to the library's own.
namespace {

// The static handle means one dlopen however many functions are resolved, and a failed load is
// remembered too, not retried. The library is never closed, because the forwarders keep pointers
// into it. RTLD_LOCAL keeps its symbols out of the global scope, where the forwarders have the
// same names.
void* VtermLibrary() {
  static void* const handle = ::dlopen("libvterm.so.0", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function>
Function* ResolveVterm(const char* name) {
  // The null check matters beyond the error message: with glibc a null handle means the default
  // search scope, where dlsym could find the program's own forwarder of that name, which would
  // then call itself.
  void* const symbol = VtermLibrary() != nullptr ? ::dlsym(VtermLibrary(), name) : nullptr;
  if (symbol == nullptr) {
    std::fprintf(stderr, "bench: libvterm has no %s\n", name);
    // A forwarder has no way to report failure to its caller, so a library that did not load and a
    // function it lacks both end the program here, with the same message.
    std::abort();
  }
  return reinterpret_cast<Function*>(symbol);
}

}  // namespace

// The parameter and argument lists come with their own parentheses, so their commas do not split
// the macro's arguments. `result parameters` then spells a function type: for vterm_new it is
// VTerm*(int rows, int cols), looked up under the string "vterm_new". The static pointer limits
// the lookup to the first call. Returning the call's result is valid for void functions too, so
// one body serves them all.
#define LETRDRIL_VTERM(result, name, parameters, arguments)               \
  extern "C" result name parameters {                                     \
    static auto* const function = ResolveVterm<result parameters>(#name); \
    return function arguments;                                            \
  }

// Each signature has to agree with libvterm's header, as the looked-up pointer is cast to it
// unchecked. A further libvterm function called by the harness needs an entry here to be defined
// at link time.
LETRDRIL_VTERM(VTerm*, vterm_new, (int rows, int cols), (rows, cols))
LETRDRIL_VTERM(void, vterm_free, (VTerm * vt), (vt))
LETRDRIL_VTERM(void, vterm_set_size, (VTerm * vt, int rows, int cols), (vt, rows, cols))
LETRDRIL_VTERM(void, vterm_set_utf8, (VTerm * vt, int is_utf8), (vt, is_utf8))
LETRDRIL_VTERM(size_t, vterm_input_write, (VTerm * vt, const char* bytes, size_t len),
               (vt, bytes, len))
LETRDRIL_VTERM(void, vterm_output_set_callback, (VTerm * vt, VTermOutputCallback* func, void* user),
               (vt, func, user))
LETRDRIL_VTERM(VTermScreen*, vterm_obtain_screen, (VTerm * vt), (vt))
LETRDRIL_VTERM(VTermState*, vterm_obtain_state, (VTerm * vt), (vt))
LETRDRIL_VTERM(void, vterm_screen_set_callbacks,
               (VTermScreen * screen, const VTermScreenCallbacks* callbacks, void* user),
               (screen, callbacks, user))
LETRDRIL_VTERM(void, vterm_screen_enable_altscreen, (VTermScreen * screen, int altscreen),
               (screen, altscreen))
LETRDRIL_VTERM(void, vterm_screen_reset, (VTermScreen * screen, int hard), (screen, hard))
LETRDRIL_VTERM(int, vterm_screen_get_cell,
               (const VTermScreen* screen, VTermPos pos, VTermScreenCell* cell),
               (screen, pos, cell))
LETRDRIL_VTERM(void, vterm_screen_convert_color_to_rgb,
               (const VTermScreen* screen, VTermColor* col), (screen, col))
LETRDRIL_VTERM(void, vterm_state_set_palette_color,
               (VTermState * state, int index, const VTermColor* col), (state, index, col))
LETRDRIL_VTERM(void, vterm_state_set_default_colors,
               (VTermState * state, const VTermColor* default_fg, const VTermColor* default_bg),
               (state, default_fg, default_bg))
LETRDRIL_VTERM(void, vterm_state_get_cursorpos, (const VTermState* state, VTermPos* cursorpos),
               (state, cursorpos))

#undef LETRDRIL_VTERM
