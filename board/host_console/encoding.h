// The fewest ANSI bytes for a cursor move and for a change of colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/bios.h"

namespace board {

// Bytes that take a terminal's cursor from `from` (unknown: nullopt) to `to`. Both positions lie
// inside the screen, and no wrap is pending at `from`; so a line feed never scrolls. `saved`, when
// known, is the terminal's saved cursor: ESC [ u may start the move.
std::string CursorMoveBytes(std::optional<pc::CursorPosition> from, pc::CursorPosition to,
                            std::optional<pc::CursorPosition> saved = std::nullopt);

// SGR bytes that take a terminal's attribute from `from` (unknown: nullopt) to `to`: bold for
// the bright foreground, blink for the bright background.
std::string ColorBytes(std::optional<uint8_t> from, uint8_t to);

// Bytes that a caller's terminal would act on instead of showing a glyph: NUL, ENQ (answerback),
// BEL, BS, TAB, LF, VT, FF, CR, SO and SI (character set shifts), ESC and DEL. The console sends
// a space in their place and shows their glyph on the local screen only.
bool ActsOnTerminal(uint8_t byte);

}  // namespace board
