/*
 * Converts between CP437 bytes and UTF-8 text, and prepares such bytes for display. Two tables and
 * a few fixed cases give the glyph of a byte; the way back searches the upper table only, since
 * ASCII is passed through before it is consulted. Conversion to text leaves bytes below 0x80 as
 * they are, so control codes stay control codes instead of becoming pictures.
 */
#include "app/tools/cp437.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace app::tools {

namespace {

// Indexed by the byte itself, 0x00 to 0x1F. Byte 0 is shown as a space.
constexpr std::array<char16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

// Indexed by the byte less 0x80. The order is the code page's, and no glyph occurs twice, so the
// search in Cp437FromUnicode gives back the byte that Cp437Glyph started from.
constexpr std::array<char16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Decodes one UTF-8 character at `at`; nothing when the bytes there are no valid UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& at) {
  // The caller must make sure that a byte is left at this position. The position moves on only
  // when a character was decoded.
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
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  at += length;
  return code;
}

}  // namespace

// Gives a picture for every byte, control codes included; 0x7F has a glyph of its own outside both
// tables.
char32_t Cp437Glyph(uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHighGlyphs[byte - 0x80];
}

// Knows the bytes from 0x80 up only: U+00E9 is at index 2 and gives 0x82. ASCII and the glyphs of
// the low table give nothing, so callers deal with ASCII themselves.
std::optional<uint8_t> Cp437FromUnicode(char32_t code) {
  for (size_t i = 0; i < kHighGlyphs.size(); ++i)
    if (kHighGlyphs[i] == code) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}

// Writes one to four bytes by the size of the code. U+2588 takes the three-byte form and becomes
// E2 96 88.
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
  for (const uint8_t byte : bytes) AppendUtf8(out, byte < 0x80 ? byte : Cp437Glyph(byte));
  return out;
}

std::string TextFromBytes(std::string_view bytes) {
  return TextFromBytes(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The reverse of TextFromBytes. It throws TextError at the first character that cannot be
// converted, and nothing converted up to then is returned.
std::string BytesFromText(std::string_view text) {
  std::string out;
  size_t at = 0;
  // Counts characters rather than bytes, so an error's position fits what a reader sees: after "a"
  // and a two-byte character, the next one is number 2 although it starts at byte 3.
  for (size_t character = 0; at < text.size(); ++character) {
    const auto code = DecodeUtf8(text, at);
    if (!code) throw TextError{"invalid UTF-8", character};
    if (*code < 0x80) {
      out += static_cast<char>(*code);
      continue;
    }
    const auto byte = Cp437FromUnicode(*code);
    if (!byte) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*code));
      throw TextError{std::string(name) + " is not a CP437 character", character};
    }
    out += static_cast<char>(*byte);
  }
  return out;
}

// Empty for control codes and 0x7F, which DescribeHotkey shows by their number alone.
std::string ShownCharacter(uint8_t byte) {
  std::string out;
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  if (byte >= 0x80) AppendUtf8(out, Cp437Glyph(byte));
  return out;
}

// The number is always given: 0x41 becomes 'A' (0x41), 0x82 becomes 0x82 with its glyph in
// brackets, and 0x0D stays 0x0D.
std::string DescribeHotkey(uint8_t hotkey) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", hotkey);
  if (hotkey >= 0x20 && hotkey < 0x7F) return "'" + ShownCharacter(hotkey) + "' (" + hex + ")";
  if (hotkey >= 0x80) return std::string(hex) + " (" + ShownCharacter(hotkey) + ")";
  return hex;
}

// Counts UTF-8 characters by leaving out continuation bytes, so a two-byte letter fills one
// column. Text already wide enough is returned uncut.
std::string PadRight(std::string text, size_t width) {
  const size_t characters = static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

// Control codes become escapes such as \x1B, and quotes and backslashes get a backslash before
// them, so the result stays on one line and its end is clear. Bytes from 0x80 up appear as their
// glyphs.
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
      AppendUtf8(out, byte < 0x80 ? byte : Cp437Glyph(byte));
    }
  }
  return out + "\"";
}

}  // namespace app::tools
