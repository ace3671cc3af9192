/*
 * Works out which options the current menu offers and where their highlight blocks lie on the
 * screen. The items of the menu and of GLOBAL.PBM are filtered by the access test into a list of
 * hotkeys, and the .GLM records are then checked against that list. A relative record is moved to
 * where its option's text is found on the screen, so the menu must already be drawn. Without a
 * .GLM file the hotkeys are still returned, with no blocks.
 */
#include "board/menu_options/offered_options.h"

#include <algorithm>
#include <functional>

#include "board/board.h"
#include "board/menu_files/menu_files.h"
#include "board/menu_files/menu_screen.h"
#include "board/menu_options/option_access.h"

namespace board {

namespace {

constexpr uint8_t kFirstHotkey = 0x20;  // lower hotkeys are never listed
constexpr uint8_t kAlwaysListed = ';';  // the list's tail holds it in normal mode

struct Anchor {
  int col = 0;  // 0: the text is not on the screen
  int row = 0;
};

// Where `text` first stands on the local screen, rows joined end to end; characters of 0x80 and
// above match nothing.
Anchor FindOnScreen(Board& board, const std::string& text) {
  const int cols = board.settings().cols;
  const int rows = board.settings().rows;
  // An empty text counts as found at the top left cell, so its block is moved by one column and
  // one row.
  if (text.empty()) return {1, 1};
  if (std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) return {};
  std::string cells;
  cells.reserve(static_cast<size_t>(cols * rows));
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) {
      const uint8_t c = board.machine().screen.character(col, row);
      // The text has no byte of 0x80 or above at this point, so this filler can never be part of a
      // match.
      cells.push_back(c >= 0x80 || c == 0 ? '\x80' : static_cast<char>(c));
    }
  const auto at = std::search(cells.begin(), cells.end(),
                              std::boyer_moore_horspool_searcher(text.begin(), text.end()));
  if (at == cells.end()) return {};
  const auto index = static_cast<int>(at - cells.begin());
  // The index counts from 0 and the screen from 1: with 80 columns, index 165 is column 6 of row
  // 3.
  return {index % cols + 1, index / cols + 1};
}

// A stored corner plus an anchor, in the module's 8-bit arithmetic.
int Add(int8_t corner, int anchor) {
  // The sum wraps at 8 bits and is read back as signed: corner -1 with anchor 10 gives 9, but
  // corner 127 with anchor 1 gives -128.
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(corner) + anchor));
}

}  // namespace

bool OptionBlock::contains(int col, int row) const {
  return col >= std::min(col1, col2) && col <= std::max(col1, col2) &&
         row >= std::min(row1, row2) && row <= std::max(row1, row2);
}

std::optional<uint8_t> OfferedOptions::first() const {
  if (blocks.empty()) return std::nullopt;
  return blocks.front().hotkey;
}

// Where blocks overlap, the one earlier in the file wins.
std::optional<uint8_t> OfferedOptions::at(int col, int row) const {
  for (const OptionBlock& block : blocks)
    if (block.contains(col, row)) return block.hotkey;
  return std::nullopt;
}

OfferedOptions FindOfferedOptions(Board& board) {
  const std::string& directory = board.settings().menuDirectory;
  std::vector<lightbar::MenuItem> items =
      ReadMenuItems(directory + board.settings().menuName + ".PBM");
  const std::vector<lightbar::MenuItem> global = ReadMenuItems(directory + "GLOBAL.PBM");
  items.insert(items.end(), global.begin(), global.end());

  OfferedOptions offered;
  const CallerProfile& caller = board.records().caller();
  const int64_t now = board.clock().nowSeconds();
  for (const lightbar::MenuItem& item : items)
    if (item.hotkey() >= kFirstHotkey && IsOptionOffered(item.access(), caller, now))
      offered.hotkeys.push_back(static_cast<char>(item.hotkey()));

  const auto file = ReadRegularFile(directory + board.settings().menuName + ".GLM");
  if (!file) return offered;
  // The division rounds down, so an incomplete record at the end of the file is ignored.
  const size_t count = file->size() / lightbar::HighlightRecord::kSize;
  for (size_t i = 0; i < count; ++i) {
    const auto record = lightbar::HighlightRecord::FromBytes(
        std::span<const uint8_t, lightbar::HighlightRecord::kSize>(
            file->data() + i * lightbar::HighlightRecord::kSize, lightbar::HighlightRecord::kSize));
    // Usable: a hotkey from 0x20 to 0x7F that the caller is offered.
    const uint8_t hotkey = record.hotkey;
    if (hotkey < kFirstHotkey || hotkey >= 0x80) continue;
    // The hotkey must match an offered one exactly, case included; ';' passes even when no item
    // has it.
    if (hotkey != kAlwaysListed &&
        offered.hotkeys.find(static_cast<char>(hotkey)) == std::string::npos)
      continue;
    // Stays 0, 0 for an absolute record or a text that is not found, which leaves the stored
    // corners as they are.
    Anchor anchor;
    if (record.relative != 0) {
      // Searches all the items, not just the offered ones, so with a repeated hotkey the first
      // item's text sets the place, even if the caller was offered a later one.
      const auto item = std::find_if(items.begin(), items.end(), [hotkey](const auto& candidate) {
        return candidate.hotkey() == hotkey;
      });
      if (item != items.end()) anchor = FindOnScreen(board, ShownItemText(board, item->text()));
    }
    offered.blocks.push_back({hotkey, Add(record.col1, anchor.col), Add(record.row1, anchor.row),
                              Add(record.col2, anchor.col), Add(record.row2, anchor.row)});
  }
  return offered;
}

}  // namespace board
