// What the screen checks of `glm check` look at: the menu's options, the records as the module
// holds them after loading (relative corners resolved), and the screen before and after the
// prompt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/tools/formats/caller_screen.h"
#include "app/tools/formats/glm_file.h"
#include "app/tools/glm/glm_lint.h"
#include "module/contract/records.h"

namespace app::tools::checks {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // both ends included
  bool contains(int col, int row) const {
    return col >= left && col <= right && row >= top && row <= bottom;
  }
};

struct CallerView {
  MenuPlace place;
  std::vector<lightbar::MenuItem> items;
  std::vector<std::string> itemNames;  // "M.PBM item #2"
  CallerScreen screen;
  // Every record of the file, corners absolute as the module's loader leaves them.
  std::vector<lightbar::HighlightRecord> records;
  // The hotkeys of every option with one of 0x20 and above, then the normal-mode tail.
  std::string hotkeyList;
  // The records the lightbar can light: the first of each offered hotkey of 0x20 to 0x7F.
  std::vector<size_t> lit;

  // The first item with this hotkey.
  std::optional<size_t> itemFor(uint8_t hotkey) const;
  Rect block(size_t record) const;
  uint16_t cellAfter(int col, int row) const;
  uint16_t cellBefore(int col, int row) const;
  bool onScreen(int col, int row) const {
    return col >= 1 && col <= place.cols && row >= 1 && row <= place.rows;
  }
  // A finding about a record, with its number and hotkey.
  GlmFinding about(size_t record, GlmFinding::Kind kind, std::string check, std::string text,
                   std::string sees, std::string fix) const;
};

CallerView ViewForCaller(const GlmFile& file, const MenuPlace& place,
                         const std::string& modulePath);

}  // namespace app::tools::checks
