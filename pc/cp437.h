// The PC's character set, both ways: the glyph the PC shows for each byte (the symbols of the
// control codes 0x01-0x1F and 0x7F included), and the byte of a Unicode character.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// The Unicode glyph of a byte as the PC shows it; 0x00, blank on the PC, is a space.
char32_t Cp437Glyph(uint8_t byte);

// The byte of a Unicode character: below 0x80 the character itself (CP437 is ASCII there,
// controls included), otherwise the byte whose glyph it is; nothing when the PC has none.
std::optional<uint8_t> Cp437Byte(char32_t code);

}  // namespace pc
