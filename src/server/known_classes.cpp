// The known class codes: a set read under a shared lock.
#include "server/known_classes.h"

namespace letrdril::server {

bool KnownClasses::Exists(const std::string& code) {
  std::uint64_t forgotten = 0;
  {
    std::shared_lock lock(mutex_);
    if (codes_.contains(code)) return true;
    forgotten = forgotten_;
  }
  if (!store_.FindClass(code)) return false;
  std::unique_lock lock(mutex_);
  if (forgotten_ == forgotten) codes_.insert(code);
  return true;
}

void KnownClasses::Forget(const std::string& code) {
  std::unique_lock lock(mutex_);
  codes_.erase(code);
  ++forgotten_;
}

}  // namespace letrdril::server
