/*
 * Converts file text between CP437 bytes and UTF-8, and formats bytes for listings. BytesFromText
 * is the strict direction: it decodes one character at a time and throws at the first that has no
 * byte. The listing helpers never throw TextError; they show bytes without a printable form as hex
 * or as nothing.
 */
#include "app/tools/formats/cp437.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace app::tools {

std::string TextFromBytes(std::span<const uint8_t> bytes) {
  return pc::Cp437TextToUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TextFromBytes(std::string_view bytes) {
  return pc::Cp437TextToUtf8(bytes);
}

std::string BytesFromText(std::string_view text) {
  std::string out;
  pc::Utf8Decoder decoder;
  size_t character = 0;
  for (const char c : text) {
    const auto step = decoder.take(static_cast<uint8_t>(c));
    // A character of several bytes completes only on its last one, so character counts whole
    // characters and not bytes.
    if (step == pc::Utf8Decoder::Step::Partial) continue;
    if (step != pc::Utf8Decoder::Step::Complete) throw TextError{"invalid UTF-8", character};
    const char32_t code = decoder.code();
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (const auto byte = pc::Cp437Byte(code); byte && *byte >= 0x80) {
      out += static_cast<char>(*byte);
    } else {
      // The symbols of the control codes are no text here: those bytes are written as themselves.
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
      throw TextError{std::string(name) + " is not a CP437 character", character};
    }
    ++character;
  }
  // The text ended inside a character, which the loop alone would let pass unnoticed.
  if (decoder.partial()) throw TextError{"invalid UTF-8", character};
  return out;
}

// Gives an empty text for control codes and 0x7F; DescribeHotkey prints only the hex for those.
std::string ShownCharacter(uint8_t byte) {
  std::string out;
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  if (byte >= 0x80) pc::AppendUtf8(pc::Cp437Glyph(byte), out);
  return out;
}

std::string DescribeHotkey(uint8_t hotkey) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", hotkey);
  if (hotkey >= 0x20 && hotkey < 0x7F) return "'" + ShownCharacter(hotkey) + "' (" + hex + ")";
  if (hotkey >= 0x80) return std::string(hex) + " (" + ShownCharacter(hotkey) + ")";
  return hex;
}

// Counts the bytes that start a UTF-8 character: "ß" is two bytes but one character, so a width of
// 3 adds two spaces. Longer text is returned uncut.
std::string PadRight(std::string text, size_t width) {
  const size_t characters = static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

std::string QuotedText(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      pc::AppendUtf8(pc::Cp437TextCharacter(byte), out);
    }
  }
  return out + "\"";
}

}  // namespace app::tools
