/*
 * Checks Cp437Glyph against two references, the system's iconv table for printable bytes and a
 * literal list for 0x00 to 0x1F and 0x7F, then sends bytes back through Cp437FromGlyph.
 * SystemGlyph turns one byte into one code point on a converter that the caller opens and closes.
 */
#include "board/terminal/cp437_glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The system's own CP437 table, for the bytes it shows as glyphs.
std::optional<char32_t> SystemGlyph(iconv_t convert, uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  char32_t out[2] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  // Null buffers reset the converter, so a failed earlier byte cannot affect this one.
  iconv(convert, nullptr, nullptr, nullptr, nullptr);
  if (iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
    return std::nullopt;
  return out[0];
}

TEST(Cp437Glyphs, PrintableBytesMatchTheSystemCodePage) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would land in out[0].
  iconv_t convert = iconv_open("UTF-32LE", "CP437");
  if (convert == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    // The system table gives a control code here; the next test expects the house symbol.
    if (byte == 0x7F) continue;
    const auto expected = SystemGlyph(convert, static_cast<uint8_t>(byte));
    ASSERT_TRUE(expected) << "byte " << byte;
    EXPECT_EQ(static_cast<uint32_t>(board::Cp437Glyph(static_cast<uint8_t>(byte))),
              static_cast<uint32_t>(*expected))
        << "byte 0x" << std::hex << byte;
  }
  iconv_close(convert);
}

TEST(Cp437Glyphs, ControlCodesShowThePcSymbols) {
  const std::u32string low = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  // Entry 0 is a space, so the index equals the byte; a miscounted literal would shift the
  // comparisons or read past the end.
  ASSERT_EQ(low.size(), 32u);
  for (uint8_t byte = 0; byte < 0x20; ++byte)
    EXPECT_EQ(static_cast<uint32_t>(board::Cp437Glyph(byte)), static_cast<uint32_t>(low[byte]))
        << "byte " << int{byte};
  EXPECT_EQ(static_cast<uint32_t>(board::Cp437Glyph(0x7F)), static_cast<uint32_t>(U'⌂'));
}

TEST(Cp437Glyphs, EveryGlyphTypedGivesItsByteBack) {
  // Byte 0 is left out: it shows as a space, which goes back to 0x20.
  for (int byte = 1; byte <= 0xFF; ++byte) {
    const char32_t glyph = board::Cp437Glyph(static_cast<uint8_t>(byte));
    EXPECT_GE(static_cast<uint32_t>(glyph), 0x20u) << "byte " << byte << " shown as a control";
    EXPECT_EQ(board::Cp437FromGlyph(glyph), byte) << "byte " << byte;
  }
  EXPECT_EQ(board::Cp437FromGlyph(U'☺'), 0x01);
  EXPECT_EQ(board::Cp437FromGlyph(0x1B), 0x1B);  // a typed control stays that control
  EXPECT_FALSE(board::Cp437FromGlyph(U'€'));
  EXPECT_FALSE(board::Cp437FromGlyph(U'\u3042'));
}

}  // namespace
