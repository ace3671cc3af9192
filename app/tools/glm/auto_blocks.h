// The blocks `glm auto` writes: one relative block over each option's text as the caller sees
// it, in a colour that stands out there; the options of one column share a left edge and width.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tools/formats/caller_screen.h"

namespace app::tools {

struct AutoBlock {
  lightbar::HighlightRecord record;  // relative to `anchor`
  std::string text;                  // the option's text as shown
  Anchor anchor;                     // where the module finds the text
  int width = 0;
};

// Told of each option that gets no block or one to look at again.
using AutoWarning =
    std::function<void(uint8_t hotkey, std::string_view text, const std::string& what)>;

// One block for the first option of each hotkey of 0x20 to 0x7F whose text is on the screen,
// in `colour` where that stands out, else in a colour that does.
std::vector<AutoBlock> PlanAutoBlocks(const MenuPlace& place,
                                      const std::vector<lightbar::MenuItem>& items,
                                      const CallerScreen& shown, uint8_t colour,
                                      const AutoWarning& warn);

}  // namespace app::tools
