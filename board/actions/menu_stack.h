// The host's way through a menu tree: the menus gone through, the one shown on top, and the
// last choice of each menu, on which its highlight stands when it is shown again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace board {

class MenuStack {
 public:
  explicit MenuStack(std::string first) : menus_{std::move(first)} {}
  const std::string& current() const { return menus_.back(); }
  size_t depth() const { return menus_.size(); }
  // "menu NAME": NAME is shown next. A menu already on the way is gone back to, so the stack
  // never holds a menu twice and is never deeper than the tree.
  void push(const std::string& menu);
  // "back": the menu before; false (and nothing changes) at the first menu.
  bool pop();
  // The current menu's last choice, and what it is.
  void remember(std::optional<uint8_t> selection);
  std::optional<uint8_t> remembered() const;

 private:
  std::vector<std::string> menus_;
  std::map<std::string, uint8_t> choices_;  // one per menu of the tree
};

}  // namespace board
