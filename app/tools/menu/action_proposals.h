// The action `menu new --all` proposes for an option from its text: another screen of the
// directory that the text names (by the screen's name or its title) is that menu, or that art
// shown; a door the text names runs; "Goodbye", "Log off", "Hang up" leave the board; "Back",
// "Return", "Quit to main" go back, outside the first menu.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace app::tools {

struct NamedScreen {
  std::string name;   // MAIN for MAIN.ANS
  std::string title;  // its SAUCE record's title, "" without one
  bool menu = false;  // a screen with options: it has a menu of its own
};

struct ProposedAction {
  std::string action;  // "" when the text names nothing
  std::string why;     // "names the screen FILES.ANS"
};

ProposedAction ProposeAction(const std::string& text, const std::string& menu, bool firstMenu,
                             const std::vector<NamedScreen>& screens,
                             const std::set<std::string>& doors);

}  // namespace app::tools
