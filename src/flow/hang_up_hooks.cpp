// The hang-up hooks: a stack of registered functions.
#include "flow/hang_up_hooks.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace letrdril {
namespace {

// Keeps one process-wide list of pointers to the functions held inside living HangUpHook objects.
// Construction appends an entry, destruction removes it, and running the hooks walks the list from
// the back. A separate atomic count answers whether time is needed, so a signal handler never
// touches the vector.
std::vector<const std::function<void()>*>& Hooks() {
  static std::vector<const std::function<void()>*> hooks;
  return hooks;
}

// Read by a signal handler: a lock-free atomic.
std::atomic<int> g_needing_time{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

HangUpHook::HangUpHook(std::function<void()> hook, bool needs_time)
    : hook_(std::move(hook)), needs_time_(needs_time) {
  Hooks().push_back(&hook_);
  if (needs_time_) ++g_needing_time;
}

HangUpHook::~HangUpHook() {
  Release();
  auto& hooks = Hooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), &hook_), hooks.end());
}

void HangUpHook::Release() {
  if (needs_time_) --g_needing_time;
  // Clearing the flag keeps the destructor from lowering the count again after an early Release.
  needs_time_ = false;
}

bool HangUpHooksNeedTime() {
  return g_needing_time.load() > 0;
}

void RunHangUpHooks() {
  std::vector<const std::function<void()>*> hooks;
  hooks.swap(Hooks());
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (**it)();
}

}  // namespace letrdril
