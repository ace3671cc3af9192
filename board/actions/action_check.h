// Where each option's action leads, checked against the menu directory (and the doors, when the
// doors file is known): a menu that has neither NAME.PBM nor NAME.ANS, a file that is not a
// regular file of the directory, a door the doors file does not name.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "board/actions/menu_action.h"
#include "module/contract/records.h"

namespace board {

// Why `action` points nowhere, or empty when it leads somewhere. `doors`: the doors' names, or
// null when they are not known (a door is then not checked).
std::string CheckActionTarget(const std::string& menuDirectory, const MenuAction& action,
                              const std::set<std::string>* doors);

struct ActionFault {
  uint8_t hotkey = 0;
  std::string action;  // its text
  std::string why;
};
// Every option of `items` whose action points nowhere, in item order.
std::vector<ActionFault> CheckActions(const std::string& menuDirectory,
                                      std::span<const lightbar::MenuItem> items,
                                      const std::set<std::string>* doors);

}  // namespace board
