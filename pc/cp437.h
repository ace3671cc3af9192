// The PC's character set, both ways: the glyph the PC shows for each byte (the symbols of the
// control codes 0x01-0x1F and 0x7F included), and the byte of a Unicode character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode glyph of a byte as the PC shows it; 0x00, blank on the PC, is a space.
char32_t Cp437Glyph(uint8_t byte);

// The byte of a Unicode character: below 0x80 the character itself (CP437 is ASCII there,
// controls included), otherwise the byte whose glyph it is; nothing when the PC has none.
std::optional<uint8_t> Cp437Byte(char32_t code);

// A byte of a text (a menu's option texts and names, a file's text) as a character: below 0x80
// the byte itself, its control codes included (a text keeps them as they are; JSON escapes
// them), otherwise its glyph. Cp437Byte gives each byte back.
char32_t Cp437TextCharacter(uint8_t byte);

// A text in the PC's character set as UTF-8, a character for each byte by Cp437TextCharacter.
std::string Cp437TextToUtf8(std::string_view bytes);

}  // namespace pc
