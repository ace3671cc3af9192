// The PC's character set as the terminal shows it: the Unicode glyph of every CP437 byte,
// the control range 0x01-0x1F and 0x7F included (the PC draws those as symbols too).
#pragma once

#include <cstdint>
#include <optional>

namespace board {

// The glyph of a CP437 byte; 0x00, blank on the PC, is a space.
char32_t Cp437Glyph(uint8_t byte);

// The CP437 byte a typed character stands for: ASCII and controls as themselves, the glyphs of
// the table by their place in it; nullopt for a character the PC has no code for.
std::optional<uint8_t> Cp437FromGlyph(char32_t glyph);

}  // namespace board
