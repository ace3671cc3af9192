// What a sysop must know of a screen file before callers see it: lines that end in a bare LF
// (the host sends a line feed only, as a DOS screen takes it, so they arrive as a staircase),
// a screen saved as UTF-8, and art taller than the board's rows, whose top scrolls away; the
// screen with CR LF, or recoded as CP437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/menu_place.h"

namespace app::tools {

// Where the drawn part of a screen file ends: at its end mark, or before its SAUCE record.
size_t DrawnSize(const std::vector<uint8_t>& file);

// The line ends of the drawn part of a screen file (before its end mark and SAUCE record).
struct LineEnds {
  size_t crLf = 0;
  size_t bareLf = 0;
};
LineEnds CountLineEnds(const std::vector<uint8_t>& file);

// The file with each bare LF of its drawn part written as CR LF; the end mark, comments and
// SAUCE record as they were, but for the record's file size, which counts the new bytes.
std::vector<uint8_t> WithCrLf(const std::vector<uint8_t>& file);

// How many box glyphs (U+2500 to U+25FF) the drawn part holds when it reads as UTF-8 whole: a
// CP437 screen that an editor saved as UTF-8; 0 when it does not read so.
size_t Utf8BoxGlyphs(const std::vector<uint8_t>& file);

// The drawn part of a UTF-8 screen in CP437, the end mark, comments and SAUCE record as they were
// but for the record's file size. Throws Failure naming the first character CP437 has not.
std::vector<uint8_t> RecodedAsCp437(const std::vector<uint8_t>& file);

// The rows the screen takes as the host draws it on `cols` columns: down to its lowest row
// that shows something, or to where the cursor ends (a line end there scrolls too).
struct ArtHeight {
  int rows = 0;
  bool atLeast = false;  // taller than the rows it was measured on
};
ArtHeight MeasureArtHeight(const std::vector<uint8_t>& file, int cols);

// One line for each of these the screen at `path` has, none when it is neither.
std::vector<std::string> ScreenFileNotes(const std::vector<uint8_t>& file, const std::string& path,
                                         int cols, int rows);

// The same for the menu's screen NAME.ANS, when it has one.
std::vector<std::string> MenuScreenNotes(const MenuPlace& place);

}  // namespace app::tools
