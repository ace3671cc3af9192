/*
 * Keeps the way as a vector with the current menu at its back, and the choices in a map by menu
 * name that push and pop leave alone.
 */
#include "board/actions/menu_stack.h"

#include <algorithm>

namespace board {

void MenuStack::push(const std::string& menu) {
  const auto at = std::find(menus_.begin(), menus_.end(), menu);
  if (at != menus_.end()) {
    // From A, B, C, pushing A leaves only A.
    menus_.erase(at + 1, menus_.end());
    return;
  }
  menus_.push_back(menu);
}

bool MenuStack::pop() {
  if (menus_.size() <= 1) return false;
  menus_.pop_back();
  return true;
}

void MenuStack::remember(std::optional<uint8_t> selection) {
  if (selection) {
    choices_[current()] = *selection;
  } else {
    choices_.erase(current());
  }
}

std::optional<uint8_t> MenuStack::remembered() const {
  const auto at = choices_.find(current());
  if (at == choices_.end()) return std::nullopt;
  return at->second;
}

}  // namespace board
