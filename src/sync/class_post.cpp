// The post, through libcurl: certificates and host names always checked, no
// redirect followed, no protocol but https, short timeouts, and the answer's
// body read and dropped (only its status counts).
#include "sync/class_post.h"

#include "sync/curl_library.h"

#ifndef LETRDRIL_VERSION
#define LETRDRIL_VERSION "0"
#endif

namespace letrdril {
namespace {

constexpr long kConnectTimeoutMs = 5000;
constexpr long kTimeoutMs = 20000;

// Claiming the whole chunk keeps the transfer going: libcurl takes any other count as a write
// error, and PostRuns would then report no status.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// libcurl calls this again and again during a transfer. A 1 makes easy_perform return an error, so
// the status stays 0 and OutcomeOf answers kRetry: the runs remain due.
int Progress(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

}  // namespace

PostOutcome OutcomeOf(const PostAnswer& answer) {
  const long status = answer.status;
  if (status >= 200 && status < 300) return PostOutcome::kSent;
  // Tested before the 4xx range below, which would otherwise turn a 429 into kRefused.
  if (status == 408 || status == 429) return PostOutcome::kRetry;
  if (status >= 400 && status < 500) return PostOutcome::kRefused;
  // No answer, 5xx, and the rest (no redirect is followed): later.
  return PostOutcome::kRetry;
}

PostAnswer PostRuns(const std::string& url, const std::string& ca_file, const std::string& body,
                    const std::atomic<bool>& abort) {
  PostAnswer answer;
  const CurlLibrary* curl = OpenCurl(&answer.error);
  if (!curl) return answer;
  CURL* handle = curl->easy_init();
  if (!handle) {
    answer.error = "libcurl could not start a transfer";
    return answer;
  }
  curl_slist* headers = curl->slist_append(nullptr, "Content-Type: application/json");
  // A header with nothing after its colon is removed by libcurl, so a larger body is sent without
  // first waiting for a 100 Continue.
  headers = curl->slist_append(headers, "Expect:");
  // easy_setopt is variadic and converts nothing, so numbers must be passed as exactly long or
  // curl_off_t: hence 0L and the cast of the size.
  const auto set = curl->easy_setopt;
  set(handle, CURLOPT_URL, url.c_str());
  set(handle, CURLOPT_PROTOCOLS_STR, "https");
  set(handle, CURLOPT_FOLLOWLOCATION, 0L);
  set(handle, CURLOPT_NOSIGNAL, 1L);
  set(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  set(handle, CURLOPT_TIMEOUT_MS, kTimeoutMs);
  set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) set(handle, CURLOPT_CAINFO, ca_file.c_str());
  set(handle, CURLOPT_USERAGENT, "letrdril/" LETRDRIL_VERSION);
  set(handle, CURLOPT_HTTPHEADER, headers);
  set(handle, CURLOPT_POSTFIELDS, body.data());
  set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(handle, CURLOPT_WRITEFUNCTION, Discard);
  set(handle, CURLOPT_NOPROGRESS, 0L);
  set(handle, CURLOPT_XFERINFOFUNCTION, Progress);
  set(handle, CURLOPT_XFERINFODATA, &abort);
  // Blocks until the answer, a timeout or an abort. libcurl holds only pointers to the body and
  // the headers, so both must live until it returns.
  const CURLcode code = curl->easy_perform(handle);
  if (code == CURLE_OK) {
    curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    // Stays 0 when the answer names no wait, and retry_after is then left empty.
    curl_off_t retry_after = 0;
    if (curl->easy_getinfo(handle, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK &&
        retry_after > 0)
      answer.retry_after = std::chrono::seconds(retry_after);
  } else {
    answer.error = curl->easy_strerror(code);
  }
  curl->easy_cleanup(handle);
  curl->slist_free_all(headers);
  return answer;
}

}  // namespace letrdril
