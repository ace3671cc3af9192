// The menu screen as the caller sees it once the module has shown the menu's prompt: the real
// module run on the host stand-in up to its first key wait. The module finds the option texts
// before the prompt, so a prompt that scrolls the screen moves the texts away from their bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/formats/screen_view.h"

namespace app::tools {

struct CallerScreen {
  MenuScreen before;            // before the call: where the module finds the texts
  std::vector<uint16_t> after;  // at the module's first key wait: what the caller sees
  // Rows the screen moved up while the prompt showed; -1 when that cannot be told (a prompt
  // that clears or redraws the screen).
  int scrolledRows = 0;
};

// Throws Failure when the module cannot be loaded or the menu's files cannot be read.
CallerScreen ShowToCaller(const MenuPlace& place, const std::vector<lightbar::MenuItem>& items,
                          const std::string& modulePath);

}  // namespace app::tools
