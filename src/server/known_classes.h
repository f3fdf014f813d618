// The class codes a device's post may name, kept in memory: thousands of
// posts a second name the same few classes, and reading the store for each
// made the network threads queue for its reader. Only codes the store has
// are kept, and a deleted class is forgotten; the store writer checks the
// class again inside its transaction, so a class deleted meanwhile (by
// another server sharing the store, say) is still refused.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>

#include "server/server_store.h"

namespace letrdril::server {

class KnownClasses {
 public:
  explicit KnownClasses(ServerStore& store) : store_(store) {}

  // Whether the class is there: from memory, or from the store (throws what
  // the store throws).
  bool Exists(const std::string& code);
  void Forget(const std::string& code);

 private:
  ServerStore& store_;
  std::shared_mutex mutex_;
  std::unordered_set<std::string> codes_;
  // Counts the forgettings, so that a class found in the store just before
  // it was deleted is not remembered after.
  std::uint64_t forgotten_ = 0;
};

}  // namespace letrdril::server
