// Debian's libcurl, opened on first use (dlopen) rather than linked: loading
// it and the libraries it needs would add several milliseconds to every
// start of the drill, which only a device in a class needs, and then only on
// the sender's thread.
#pragma once

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <string>

namespace letrdril {

struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library, opened and set up once; nullptr with `why` set when it
// cannot be. Thread-safe.
const CurlLibrary* OpenCurl(std::string* why);

}  // namespace letrdril
