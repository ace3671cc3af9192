// The one painter of the caller's terminal: how a local cell reaches it, and the cheapest bytes
// that write cells there. The console's stream, the catch-up and the notices paint through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/bios.h"

namespace board {

// What goes to the line in place of a byte that a terminal would act on.
inline constexpr uint8_t kStandIn = ' ';
// A bright background (blink): not every terminal erases in it, so ESC [ K never does.
inline constexpr uint8_t kBlinkBit = 0x80;
// No move costs more than writing this many cells again: a gap wider is never written again.
inline constexpr int kMaxRewrite = 8;
// ESC [ K costs three bytes: it pays where it erases a span of three cells or more.
inline constexpr int kMinErased = 3;

// The cell a caller's terminal shows for a local cell: a byte it would act on went out as a
// space.
uint16_t AsShown(uint16_t cell);

// A cell that shows nothing but its background: a space, or a byte shown blank.
inline bool ShowsBlank(uint16_t cell) {
  const auto character = static_cast<uint8_t>(cell & 0xFF);
  return character == ' ' || character == 0x00 || character == 0xFF;
}

// Two cells look the same to the caller: the same cell, or blanks of one background (a blank's
// foreground and bold show nowhere).
inline bool LooksSame(uint16_t a, uint16_t b) {
  return a == b || (ShowsBlank(a) && ShowsBlank(b) && (a >> 12) == (b >> 12));
}

// ESC [ K may erase in this attribute: a terminal that erases in the colour in effect
// (`erasesInColour`) in any background but a bright one, any other in the default (black) one.
inline bool ErasesIn(uint8_t attribute, bool erasesInColour) {
  return (attribute & kBlinkBit) == 0 && (erasesInColour || (attribute & 0x70) == 0);
}

// The bytes that take the cursor from `from` to `to` on the same row by writing the cells
// between again, as `shown` has them, where that with the change to colour `wanted` costs less
// than the move with its change. `colour` is the terminal's colour (unknown: nullopt), `saved`
// its saved cursor. None where a move is cheaper or a cell between cannot be written again.
std::optional<std::string> RewriteInsteadOfMove(const pc::TextScreen& shown,
                                                pc::CursorPosition from, pc::CursorPosition to,
                                                std::optional<uint8_t> colour, uint8_t wanted,
                                                std::optional<pc::CursorPosition> saved);

// The bytes that draw the first `count` cells of `row` of `screen` again, as they stand, and
// put the cursor back where the screen has it: what takes a notice off the row.
std::string RowBytes(const pc::TextScreen& screen, int row, int count);

// A notice as a line of its own where the cursor stands, before there is a screen: the row
// erased in grey on black (the colour in force is not known), then the text.
std::string NoticeLineBytes(std::string_view text);

}  // namespace board
