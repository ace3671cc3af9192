#include "app/tools/formats/cp437.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "pc/cp437.h"

namespace app::tools {

namespace {

// Decodes one UTF-8 character at `at`; nothing when the bytes there are no valid UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  at += length;
  return code;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string TextFromBytes(std::span<const uint8_t> bytes) {
  std::string out;
  for (const uint8_t byte : bytes) AppendUtf8(out, byte < 0x80 ? byte : pc::Cp437Glyph(byte));
  return out;
}

std::string TextFromBytes(std::string_view bytes) {
  return TextFromBytes(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string BytesFromText(std::string_view text) {
  std::string out;
  size_t at = 0;
  for (size_t character = 0; at < text.size(); ++character) {
    const auto code = DecodeUtf8(text, at);
    if (!code) throw TextError{"invalid UTF-8", character};
    if (*code < 0x80) {
      out += static_cast<char>(*code);
      continue;
    }
    // The symbols of the control codes are no text here: those bytes are written as themselves.
    const auto byte = pc::Cp437Byte(*code);
    if (!byte || *byte < 0x80) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*code));
      throw TextError{std::string(name) + " is not a CP437 character", character};
    }
    out += static_cast<char>(*byte);
  }
  return out;
}

std::string ShownCharacter(uint8_t byte) {
  std::string out;
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  if (byte >= 0x80) AppendUtf8(out, pc::Cp437Glyph(byte));
  return out;
}

std::string DescribeHotkey(uint8_t hotkey) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", hotkey);
  if (hotkey >= 0x20 && hotkey < 0x7F) return "'" + ShownCharacter(hotkey) + "' (" + hex + ")";
  if (hotkey >= 0x80) return std::string(hex) + " (" + ShownCharacter(hotkey) + ")";
  return hex;
}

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
      AppendUtf8(out, byte < 0x80 ? byte : pc::Cp437Glyph(byte));
    }
  }
  return out + "\"";
}

}  // namespace app::tools
