// Opens libcurl.so.4 (package libcurl4) and finds its calls by name.
#include "sync/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace letrdril {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

// Call is deduced from the member passed in, so each pointer gets the type curl.h declares for
// that function.
template <typename Call>
bool Find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

}  // namespace

const CurlLibrary* OpenCurl(std::string* why) {
  static std::once_flag once;
  static CurlLibrary curl;
  static const CurlLibrary* opened = nullptr;
  static std::string failure;
  // Runs once per process: callers arriving meanwhile wait, and later ones get the same result. A
  // failure is therefore kept too, and a later call does not try again.
  std::call_once(once, [] {
    // Kept open for the life of the process.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // dlerror may return null, which a std::string must not be built from.
      const char* error = dlerror();
      failure = error ? error : kLibraryName;
      return;
    }
    // The chain stops at the first missing name and leaves the later members null; opened is then
    // never set, so no caller gets a half-filled table.
    const bool found = Find(library, "curl_global_init", curl.global_init) &&
                       Find(library, "curl_easy_init", curl.easy_init) &&
                       Find(library, "curl_easy_setopt", curl.easy_setopt) &&
                       Find(library, "curl_easy_perform", curl.easy_perform) &&
                       Find(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                       Find(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                       Find(library, "curl_easy_strerror", curl.easy_strerror) &&
                       Find(library, "curl_slist_append", curl.slist_append) &&
                       Find(library, "curl_slist_free_all", curl.slist_free_all);
    if (!found) {
      failure = std::string(kLibraryName) + " lacks a call it should have";
      return;
    }
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      failure = std::string(kLibraryName) + " could not be set up";
      return;
    }
    // Set last, so a non-null result means every call was found and global_init succeeded.
    opened = &curl;
  });
  if (!opened && why) *why = failure;
  return opened;
}

}  // namespace letrdril
