// A large menu for the start-up figures: 200 items, 511 relative block records, a 132 x 60
// screen, drawn in one of three ways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_board.h"

namespace bench {

inline constexpr int kLargeCols = 132;
inline constexpr int kLargeRows = 60;
inline constexpr int kLargeItems = 200;
inline constexpr int kLargeRecords = 511;  // the most a highlight file holds

enum class ScreenKind {
  Ordinary,           // option texts in four columns, each found where it stands
  RepeatedCharacter,  // every cell 'A' but the last; texts of many 'A's, half of them found
  LeadingSpaces,      // blank but for a few words; texts of many spaces before a word
};
const char* Name(ScreenKind kind);

struct LargeMenu {
  std::vector<std::string> texts;  // one per item
  std::vector<uint8_t> hotkeys;    // one per item, all different
};

// `textLength` is the length of the adversarial texts (at most 250).
LargeMenu MakeLargeMenu(ScreenKind kind, int textLength = 240);
void DrawLargeScreen(BenchBoard& board, ScreenKind kind, const LargeMenu& menu);
// NAME.PBM with the items and NAME.GLM with kLargeRecords relative records over them.
void WriteLargeMenuFiles(const std::string& directory, const std::string& name,
                         const LargeMenu& menu);

// The first cell where `text` starts in the screen's characters (two bytes a cell), rows joined
// end to end, by trying every cell against every character of the text; -1 when none.
long StraightforwardFind(const std::vector<uint8_t>& cells, const std::string& text);

}  // namespace bench
