// The watched store: each call passed on, its outcome said when it changes.
#include "server/watched_store.h"

#include <cstdio>
#include <string>

namespace letrdril::server {

// Forwards each store call through Watch, which runs it and then reports to Worked, or to Failed
// before throwing the exception on. The two share one atomic flag, down_, and write to the log
// only when they change it, so calls on several threads yield one line per change. The flag
// belongs to the whole store, not to one method: a failed AddClass can be followed by a
// FindTeacher that reports the recovery.
void WatchedStore::Worked() {
  // One atomic load on the common path; the exchange only after a failure.
  if (down_.load(std::memory_order_relaxed) && down_.exchange(false)) {
    // Several threads may load true together, but exchange returns true to just one of them, and
    // that one prints.
    std::fprintf(stderr, "letrdril-server: the store works again\n");
  }
}

void WatchedStore::Failed(const std::exception& error) {
  // The old value tells whether the failure is already logged; a later error is not printed until
  // some call has worked, even if its message differs.
  if (down_.exchange(true)) return;
  // One line in the log: libpq's messages run over several, indented.
  std::string why;
  // Each run of spaces, tabs and newlines becomes one space, and none is kept at the start:
  // "a:\n\tb\n" comes out as "a: b", its last space removed after the loop.
  for (const char* at = error.what(); *at; ++at) {
    const bool space = *at == '\n' || *at == '\t' || *at == ' ';
    if (!space) {
      why += *at;
    } else if (!why.empty() && why.back() != ' ') {
      why += ' ';
    }
  }
  while (!why.empty() && why.back() == ' ') why.pop_back();
  std::fprintf(stderr, "letrdril-server: the store cannot be used: %s\n", why.c_str());
}

// An empty optional is a normal result and counts as the store working; only an exception counts
// as a failure. The lambda may capture by reference because Watch calls it before returning.
std::optional<TeacherLogin> WatchedStore::FindTeacher(const std::string& name) {
  return Watch([&] { return store_.FindTeacher(name); });
}
// A lambda without a return value takes Watch's void branch, since a void result cannot be held in
// a variable while Worked runs.
void WatchedStore::SetTeacher(const std::string& name, const std::string& password_hash) {
  Watch([&] { store_.SetTeacher(name, password_hash); });
}
void WatchedStore::AddSession(const std::string& token_hash, std::int64_t teacher_id,
                              const std::string& csrf_token, std::int64_t expires_utc) {
  Watch([&] { store_.AddSession(token_hash, teacher_id, csrf_token, expires_utc); });
}
std::optional<SessionInfo> WatchedStore::FindSession(const std::string& token_hash,
                                                     std::int64_t now_utc) {
  return Watch([&] { return store_.FindSession(token_hash, now_utc); });
}
void WatchedStore::DeleteSession(const std::string& token_hash) {
  Watch([&] { store_.DeleteSession(token_hash); });
}
void WatchedStore::AddClass(const ClassInfo& info) {
  Watch([&] { store_.AddClass(info); });
}
std::optional<ClassInfo> WatchedStore::FindClass(const std::string& code) {
  return Watch([&] { return store_.FindClass(code); });
}
std::vector<ClassInfo> WatchedStore::ClassesOf(std::int64_t teacher_id) {
  return Watch([&] { return store_.ClassesOf(teacher_id); });
}
void WatchedStore::DeleteClass(const std::string& code) {
  Watch([&] { store_.DeleteClass(code); });
}
int WatchedStore::ForgetChild(const std::string& code, const Text& name) {
  return Watch([&] { return store_.ForgetChild(code, name); });
}
// Watch does not retry: after an exception the caller gets no counts and must decide what to do
// with the batches.
std::vector<StoredCounts> WatchedStore::StoreBatches(const std::vector<RunsBatch>& batches) {
  return Watch([&] { return store_.StoreBatches(batches); });
}
std::vector<ChildRuns> WatchedStore::ClassChildren(const std::string& code, int recent) {
  return Watch([&] { return store_.ClassChildren(code, recent); });
}
std::vector<ClassRun> WatchedStore::ClassRuns(const std::string& code,
                                              const std::optional<Text>& name) {
  return Watch([&] { return store_.ClassRuns(code, name); });
}
int WatchedStore::DeleteRunsBefore(std::int64_t received_utc) {
  return Watch([&] { return store_.DeleteRunsBefore(received_utc); });
}
void WatchedStore::DeleteExpiredSessions(std::int64_t now_utc) {
  Watch([&] { store_.DeleteExpiredSessions(now_utc); });
}
double WatchedStore::SpendToken(const std::string& key, double per_second, double burst,
                                double spend, std::int64_t now_utc) {
  return Watch([&] { return store_.SpendToken(key, per_second, burst, spend, now_utc); });
}
void WatchedStore::DeleteFullBuckets(std::int64_t now_utc) {
  Watch([&] { store_.DeleteFullBuckets(now_utc); });
}

}  // namespace letrdril::server
