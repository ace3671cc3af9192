// File texts as UTF-8 and back, in the PC character set (pc/cp437.h): JSON sources, listings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app::tools {

// File text as UTF-8: bytes below 0x80 as themselves, the rest as their CP437 glyphs.
std::string TextFromBytes(std::span<const uint8_t> bytes);
std::string TextFromBytes(std::string_view bytes);

// Thrown by BytesFromText: what is wrong and at which character (from 0).
struct TextError {
  std::string what;
  size_t character = 0;
};
// The inverse of TextFromBytes; throws TextError for bad UTF-8 and characters outside CP437.
std::string BytesFromText(std::string_view text);

// A byte as shown in a listing: 'F' for printable ASCII, the glyph for 0x80 and above.
std::string ShownCharacter(uint8_t byte);

// A hotkey in a listing: "'F' (0x46)", "0xE1 (ß)" or "0x05".
std::string DescribeHotkey(uint8_t hotkey);
// `text` (UTF-8) padded with spaces to `width` characters.
std::string PadRight(std::string text, size_t width);
// A file's text for a listing: in double quotes, CP437 shown as UTF-8, controls escaped.
std::string QuotedText(std::string_view bytes);

}  // namespace app::tools
