// Small builders of the host's menu files (.PBM) and of highlight files (.GLM) for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// One option of a menu file, offered to everyone at every hour unless `minLevel` says not.
struct MenuOption {
  std::string text;
  uint8_t hotkey = 0;
  uint16_t minLevel = 0;
  std::string action = {};  // in its text form ("menu FILES", "door DL"); empty: none
};

struct MenuFile {
  std::string prompt;  // empty: no prompt
  uint8_t promptColour = 0x07;
  uint8_t promptHighlightColour = 0x0F;
  std::vector<MenuOption> options;
};

// The file's bytes: the 315-byte header, then one 514-byte item per option.
std::string MenuFileBytes(const MenuFile& menu);

// One block definition; corners are (col, row) from 1, or offsets when `relative` is set.
struct BlockRecord {
  uint8_t hotkey = 0;
  uint8_t colour = 0x10;
  int8_t col1 = 0;
  int8_t row1 = 0;
  int8_t col2 = 0;
  int8_t row2 = 0;
  uint8_t relative = 0;
};

// The file's bytes: 128 bytes per record, nothing else.
std::string HighlightFileBytes(const std::vector<BlockRecord>& records);

}  // namespace test
