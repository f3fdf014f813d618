// The hang-up hooks: a stack of registered functions.
#include "flow/hang_up_hooks.h"

#include <algorithm>
#include <vector>

namespace letrdril {
namespace {

std::vector<const std::function<void()>*>& Hooks() {
  static std::vector<const std::function<void()>*> hooks;
  return hooks;
}

}  // namespace

HangUpHook::HangUpHook(std::function<void()> hook) : hook_(std::move(hook)) {
  Hooks().push_back(&hook_);
}

HangUpHook::~HangUpHook() {
  auto& hooks = Hooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), &hook_), hooks.end());
}

void RunHangUpHooks() {
  std::vector<const std::function<void()>*> hooks;
  hooks.swap(Hooks());
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (**it)();
}

}  // namespace letrdril
