// The key hooks that a module installed, offered every extended key of the local keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "module/contract/slots.h"

namespace board {

class HookRegistry {
 public:
  void install(int16_t type, lightbar::KeyHookFn hook, void* context);
  // Removes the first hook registered with exactly these three values; false when none was.
  bool remove(int16_t type, lightbar::KeyHookFn hook, void* context);
  // Offers the key to the key hooks in the order they were installed; true when one took it.
  bool offer(uint16_t key);
  int count() const { return static_cast<int>(hooks_.size()); }
  bool installed(lightbar::KeyHookFn hook) const;
  void clear() { hooks_.clear(); }

 private:
  struct Entry {
    int16_t type = 0;
    lightbar::KeyHookFn hook = nullptr;
    void* context = nullptr;
  };
  std::vector<Entry> hooks_;
};

}  // namespace board
