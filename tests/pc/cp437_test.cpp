/*
 * Checks the mapping between CP437 bytes and Unicode in both directions. Printable bytes are
 * compared with iconv's table, while the control codes and 0x7F, which the PC draws as symbols,
 * are compared with lists written out here. Cp437Glyph gives what the screen shows and Cp437Byte
 * goes back from a character to its byte, with no value where the code page lacks it.
 * Cp437TextToUtf8 and Cp437TextCharacter treat bytes as text, so there control codes stay
 * controls.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "support/needed_programs.h"

namespace {

// The system's own CP437 table, for the bytes it shows as glyphs.
std::optional<char32_t> SystemGlyph(iconv_t convert, uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  char32_t out[2] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  // One converter serves all the bytes; a call without buffers puts it back in its initial state
  // before each.
  iconv(convert, nullptr, nullptr, nullptr, nullptr);
  if (iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
    return std::nullopt;
  // The little-endian output is read directly as a char32_t, which relies on a little-endian host.
  return out[0];
}

TEST(Cp437Glyphs, PrintableBytesMatchTheSystemCodePage) {
  // Naming the byte order keeps iconv from writing a byte-order mark, which would otherwise land
  // in out[0].
  iconv_t convert = iconv_open("UTF-32LE", "CP437");
  SKIP_OR_FAIL_IF_MISSING(convert == reinterpret_cast<iconv_t>(-1)
                              ? "iconv's CP437 converter (libc6's gconv modules)"
                              : "");
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never end the loop.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    // The PC draws a house for 0x7F; the control code test checks it.
    if (byte == 0x7F) continue;
    const auto expected = SystemGlyph(convert, static_cast<uint8_t>(byte));
    ASSERT_TRUE(expected) << "byte " << byte;
    EXPECT_EQ(static_cast<uint32_t>(pc::Cp437Glyph(static_cast<uint8_t>(byte))),
              static_cast<uint32_t>(*expected))
        << "byte 0x" << std::hex << byte;
  }
  iconv_close(convert);
}

TEST(Cp437Glyphs, ControlCodesShowThePcSymbols) {
  // A symbol's position is its byte, from the blank for 0x00 to ▼ for 0x1F. In a char32_t string
  // each symbol is one element, so the index needs no decoding.
  const std::u32string low = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  ASSERT_EQ(low.size(), 32u);
  for (uint8_t byte = 0; byte < 0x20; ++byte)
    EXPECT_EQ(static_cast<uint32_t>(pc::Cp437Glyph(byte)), static_cast<uint32_t>(low[byte]))
        << "byte " << int{byte};
  EXPECT_EQ(static_cast<uint32_t>(pc::Cp437Glyph(0x7F)), static_cast<uint32_t>(U'⌂'));
}

TEST(Cp437Glyphs, EveryGlyphTypedGivesItsByteBack) {
  // Byte 0 is left out: it shows as a space, which goes back to 0x20.
  for (int byte = 1; byte <= 0xFF; ++byte) {
    const char32_t glyph = pc::Cp437Glyph(static_cast<uint8_t>(byte));
    EXPECT_GE(static_cast<uint32_t>(glyph), 0x20u) << "byte " << byte << " shown as a control";
    EXPECT_EQ(pc::Cp437Byte(glyph), byte) << "byte " << byte;
  }
  EXPECT_EQ(pc::Cp437Byte(U'☺'), 0x01);
  EXPECT_EQ(pc::Cp437Byte(0x1B), 0x1B);  // a typed control stays that control
  EXPECT_FALSE(pc::Cp437Byte(U'€'));
  EXPECT_FALSE(pc::Cp437Byte(U'\u3042'));
}

TEST(Cp437Glyphs, KnownGlyphsBothWays) {
  struct Case {
    const char* name;
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {"smiling face", 0x01, U'☺'}, {"bullet", 0x07, U'•'},      {"pilcrow", 0x14, U'¶'},
      {"section sign", 0x15, U'§'}, {"letter", 0x41, U'A'},      {"house", 0x7F, U'⌂'},
      {"C cedilla", 0x80, U'Ç'},    {"light shade", 0xB0, U'░'}, {"horizontal line", 0xC4, U'─'},
      {"full block", 0xDB, U'█'},   {"sharp s", 0xE1, U'ß'},     {"no-break space", 0xFF, 0xA0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(pc::Cp437Glyph(c.byte)), static_cast<uint32_t>(c.glyph))
        << "case " << c.name;
    EXPECT_EQ(pc::Cp437Byte(c.glyph), c.byte) << "case " << c.name;
  }
  // 0x00 is blank on the PC: shown as a space, which reads back as the space's own byte.
  EXPECT_EQ(static_cast<uint32_t>(pc::Cp437Glyph(0x00)), static_cast<uint32_t>(U' '));
  EXPECT_EQ(pc::Cp437Byte(U' '), 0x20);
  // Two characters lead to this byte: the control U+007F here and the house in the table above.
  EXPECT_EQ(pc::Cp437Byte(0x7F), 0x7F);  // ASCII all the way up
  for (const char32_t none : {U'\u00A4', U'\u2603', U'\U0001F600', U'\U0010FFFF'})
    EXPECT_FALSE(pc::Cp437Byte(none)) << "U+" << std::hex << static_cast<uint32_t>(none);
}

}  // namespace

TEST(Cp437Text, ControlCodesStayThemselvesAndTheHighHalfIsItsGlyphs) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;  // written out
  };
  // Strings holding a NUL are built with their length, as a plain literal would stop at it. As an
  // example of the high half, 0x82 is é, U+00E9, written C3 A9.
  const Case cases[] = {
      {"ASCII", "Files", "Files"},
      {"empty", "", ""},
      {"control codes", std::string("\x00\x01\x1B\r\x7F", 5), std::string("\x00\x01\x1B\r\x7F", 5)},
      {"accented letter", "Caf\x82", "Caf\xC3\xA9"},
      {"box drawing", "\xC4\xB3", "\xE2\x94\x80\xE2\x94\x82"},
      {"no-break space", "\xFF", "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::Cp437TextToUtf8(c.bytes), c.utf8) << "case " << c.name;
    for (const char byte : c.bytes)
      EXPECT_EQ(pc::Cp437Byte(pc::Cp437TextCharacter(static_cast<uint8_t>(byte))),
                static_cast<uint8_t>(byte))
          << "case " << c.name << ": each byte comes back";
  }
}
