// The SDL functions of the window, resolved from libSDL2 at run time.
#include "window/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <mutex>

namespace letrdril {
namespace {

// Every SDL function the program calls: result, name, parameters,
// arguments, and what it gives back while the library is missing.
#define LETRDRIL_SDL_FUNCTIONS(F, V)                                                               \
  F(int, SDL_Init, (Uint32 flags), (flags), -1)                                                    \
  F(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)                                           \
  F(Uint32, SDL_WasInit, (Uint32 flags), (flags), 0)                                               \
  V(SDL_Quit, (void), ())                                                                          \
  V(SDL_TLSCleanup, (void), ())                                                                    \
  F(const char*, SDL_GetError, (void), (), "the SDL2 library (libSDL2-2.0.so.0) is missing")       \
  F(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)                                   \
  F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)        \
  F(int, SDL_GetDisplayUsableBounds, (int index, SDL_Rect* rect), (index, rect), -1)               \
  F(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),  \
    (title, x, y, w, h, flags), nullptr)                                                           \
  V(SDL_DestroyWindow, (SDL_Window * window), (window))                                            \
  V(SDL_HideWindow, (SDL_Window * window), (window))                                               \
  V(SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))                        \
  V(SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))                      \
  F(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info),    \
    SDL_FALSE)                                                                                     \
  V(SDL_SetWindowMinimumSize, (SDL_Window * window, int w, int h), (window, w, h))                 \
  V(SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface * icon), (window, icon))                  \
  F(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)                                \
  F(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)        \
  F(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr)                  \
  F(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int count),    \
    (window, rects, count), -1)                                                                    \
  F(SDL_Surface*, SDL_CreateRGBSurfaceWithFormat,                                                  \
    (Uint32 flags, int w, int h, int depth, Uint32 format), (flags, w, h, depth, format), nullptr) \
  F(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,                                              \
    (void* pixels, int w, int h, int depth, int pitch, Uint32 format),                             \
    (pixels, w, h, depth, pitch, format), nullptr)                                                 \
  V(SDL_FreeSurface, (SDL_Surface * surface), (surface))                                           \
  F(int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1)                                  \
  V(SDL_UnlockSurface, (SDL_Surface * surface), (surface))                                         \
  F(int, SDL_UpperBlit,                                                                            \
    (SDL_Surface * source, const SDL_Rect* from, SDL_Surface* target, SDL_Rect* to),               \
    (source, from, target, to), -1)                                                                \
  F(int, SDL_ConvertPixels,                                                                        \
    (int w, int h, Uint32 source_format, const void* source, int source_pitch,                     \
     Uint32 target_format, void* target, int target_pitch),                                        \
    (w, h, source_format, source, source_pitch, target_format, target, target_pitch), -1)          \
  F(int, SDL_PollEvent, (SDL_Event * event), (event), 0)                                           \
  V(SDL_PumpEvents, (void), ())                                                                    \
  F(int, SDL_PeepEvents,                                                                           \
    (SDL_Event * events, int count, SDL_eventaction action, Uint32 first, Uint32 last),            \
    (events, count, action, first, last), -1)                                                      \
  F(Uint8, SDL_EventState, (Uint32 type, int state), (type, state), 0)                             \
  F(int, SDL_WaitEvent, (SDL_Event * event), (event), 0)                                           \
  F(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)              \
  F(int, SDL_PushEvent, (SDL_Event * event), (event), -1)                                          \
  F(Uint32, SDL_RegisterEvents, (int count), (count), static_cast<Uint32>(-1))                     \
  V(SDL_StartTextInput, (void), ())                                                                \
  F(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                        \
    (const char* device, int capture, const SDL_AudioSpec* wanted, SDL_AudioSpec* obtained,        \
     int changes),                                                                                 \
    (device, capture, wanted, obtained, changes), 0)                                               \
  V(SDL_PauseAudioDevice, (SDL_AudioDeviceID device, int pause), (device, pause))                  \
  V(SDL_CloseAudioDevice, (SDL_AudioDeviceID device), (device))

// Turns one row of the list into a null function pointer: the row for SDL_PollEvent becomes
// `int(*g_SDL_PollEvent)(SDL_Event * event) = nullptr;`. The trailing `...` takes the row's last
// value, which is of use only to the forwarding functions.
#define LETRDRIL_SDL_POINTER(result, name, parameters, arguments, ...) \
  result(*g_##name) parameters = nullptr;
// Rows of functions without a result carry no value for a missing library, so they need a macro of
// their own with three parameters.
#define LETRDRIL_SDL_VOID_POINTER(name, parameters, arguments) void(*g_##name) parameters = nullptr;
// First of three expansions of the same list: the pointers here, their lookup in Load, and the
// public functions at the end. A function added as one row therefore gets all three.
LETRDRIL_SDL_FUNCTIONS(LETRDRIL_SDL_POINTER, LETRDRIL_SDL_VOID_POINTER)

// Called where the library has it.
void (*g_size_in_pixels)(SDL_Window*, int*, int*) = nullptr;

// g_loaded and g_error are written only inside the call_once on this flag. Each reader goes
// through Load first, and call_once makes the finished writes visible to it, so neither needs a
// lock or an atomic.
std::once_flag g_once;
bool g_loaded = false;
std::string g_error;

// Runs ahead of each forwarded call, from whatever thread makes it; after the first time it costs
// only the check of the flag.
void Load() {
  // The lambda returns normally on failure too, so the flag counts as done and a failed load is
  // not tried again in this process. Nothing inside may call an SDL function by its plain name:
  // that function would enter Load again and wait on the flag this thread holds.
  std::call_once(g_once, [] {
    // RTLD_NOW binds the library's own symbols here, so an unusable one fails now and not in the
    // middle of a later call. RTLD_LOCAL keeps its names from serving other libraries' lookups.
    // The handle is not kept or closed, which leaves the pointers valid until the process ends.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // dlerror may return null, and a std::string must not be assigned a null pointer, hence the
      // fixed text as a second choice.
      const char* why = dlerror();
      g_error = why ? why : "cannot load libSDL2-2.0.so.0";
      return;
    }
    bool complete = true;
// `#name` makes the string for dlsym from the same token as the pointer's name, so the two cannot
// differ. The lookup comes before the test, so one missing name does not stop the rest from being
// looked up.
#define LETRDRIL_SDL_RESOLVE(result, name, parameters, arguments, ...)      \
  g_##name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  complete = complete && g_##name != nullptr;
#define LETRDRIL_SDL_VOID_RESOLVE(name, parameters, arguments)            \
  g_##name = reinterpret_cast<void(*) parameters>(dlsym(library, #name)); \
  complete = complete && g_##name != nullptr;
    LETRDRIL_SDL_FUNCTIONS(LETRDRIL_SDL_RESOLVE, LETRDRIL_SDL_VOID_RESOLVE)
    if (!complete) {
      // A single name not found leads here, and g_loaded stays false although other pointers are
      // already set. A row for a function from a later SDL raises the version needed, and this
      // text has to follow.
      g_error = "libSDL2-2.0.so.0 is older than SDL 2.0.16";
      return;
    }
    // Looked up outside the list because it may be absent: a null here does not fail the load, it
    // only sends WindowSizeInPixels to its other branch.
    g_size_in_pixels =
        reinterpret_cast<decltype(g_size_in_pixels)>(dlsym(library, "SDL_GetWindowSizeInPixels"));
    // Set last, so both early returns leave it false and no forwarding function uses a half-filled
    // set of pointers.
    g_loaded = true;
  });
}

}  // namespace

// Lets a caller learn the reason before using SDL. `error` may be null, and it is left untouched
// on success.
bool LoadSdl(std::string* error) {
  Load();
  if (!g_loaded && error) *error = g_error;
  return g_loaded;
}

// Does not call Load itself: a window comes from SDL_CreateWindow, whose forwarding function has
// already done so.
void WindowSizeInPixels(SDL_Window* window, int* width, int* height) {
  if (g_size_in_pixels) {
    g_size_in_pixels(window, width, height);
  } else {
    // SDL gives this size in screen coordinates, which equal pixels unless the display is scaled
    // for high density.
    SDL_GetWindowSize(window, width, height);
  }
}

}  // namespace letrdril

// Defines the SDL function under its own C name, so the callers include SDL.h and call it as
// usual. The header's declaration is in view, so a row whose types disagree with it does not
// compile. Without the library the row's last value comes back: SDL_Init gives -1, and
// SDL_PollEvent gives 0, which ends an event loop.
#define LETRDRIL_SDL_FORWARD(result, name, parameters, arguments, missing) \
  extern "C" result name parameters {                                      \
    letrdril::Load();                                                      \
    if (!letrdril::g_loaded) return missing;                               \
    return letrdril::g_##name arguments;                                   \
  }
// Without the library the call does nothing, so output parameters, such as the sizes of
// SDL_GetWindowSize, keep what the caller put in them.
#define LETRDRIL_SDL_VOID_FORWARD(name, parameters, arguments) \
  extern "C" void name parameters {                            \
    letrdril::Load();                                          \
    if (letrdril::g_loaded) letrdril::g_##name arguments;      \
  }
// Expanded outside the namespace, to match SDL's global declarations; this is why the macros name
// Load and the pointers with `letrdril::`.
LETRDRIL_SDL_FUNCTIONS(LETRDRIL_SDL_FORWARD, LETRDRIL_SDL_VOID_FORWARD)
