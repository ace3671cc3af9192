// The options the menu on the screen offers the caller, as the module finds them when the host
// calls it: the hotkeys of the items that pass the access test (the menu's, then GLOBAL.PBM's),
// and the block of each highlight record that the lightbar may light, on the local screen as it
// is when the menu has been shown (a relative block at its option's text). The host puts its
// first highlight and its mouse clicks on them; the module is told only a hotkey.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board {

class Board;

struct OptionBlock {
  uint8_t hotkey = 0;
  int col1 = 0;  // the corners in either order, both ends included
  int row1 = 0;
  int col2 = 0;
  int row2 = 0;

  bool contains(int col, int row) const;
};

struct OfferedOptions {
  std::string hotkeys;              // the offered items' hotkeys, in the module's order
  std::vector<OptionBlock> blocks;  // the records the lightbar may light, in file order

  // The hotkey of the option a cursor key lights first: the first block's.
  std::optional<uint8_t> first() const;
  // The hotkey of the option whose block holds the cell (col, row): the first such block's.
  std::optional<uint8_t> at(int col, int row) const;
};

// Reads the menu's files and the highlight file; the menu is on the local screen.
OfferedOptions FindOfferedOptions(Board& board);

}  // namespace board
