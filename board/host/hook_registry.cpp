/*
 * Keeps installed hooks in order and passes keys along them until one returns non-zero. Duplicates
 * are kept, so each needs its own removal.
 */
#include "board/host/hook_registry.h"

#include <algorithm>

namespace board {

void HookRegistry::install(int16_t type, lightbar::KeyHookFn hook, void* context) {
  if (hook) hooks_.push_back({type, hook, context});
}

bool HookRegistry::remove(int16_t type, lightbar::KeyHookFn hook, void* context) {
  auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const Entry& e) {
    return e.type == type && e.hook == hook && e.context == context;
  });
  if (it == hooks_.end()) return false;
  hooks_.erase(it);
  return true;
}

bool HookRegistry::offer(uint16_t key) {
  // A hook may install or remove hooks while it runs, so walk a copy.
  const auto snapshot = hooks_;
  // A hook removed during this walk is still called, and one added waits for the next key.
  for (const auto& entry : snapshot) {
    if (entry.type != lightbar::kKeyHookType) continue;
    if (entry.hook(key) != 0) return true;
  }
  return false;
}

// Matches the function alone, whatever its type or context.
bool HookRegistry::installed(lightbar::KeyHookFn hook) const {
  return std::any_of(hooks_.begin(), hooks_.end(), [&](const Entry& e) { return e.hook == hook; });
}

}  // namespace board
