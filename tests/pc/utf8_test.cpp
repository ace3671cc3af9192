// The one UTF-8 decoder, byte by byte: the steps it reports and the characters it gives.
#include "pc/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Step = pc::Utf8Decoder::Step;

// Feeds each sequence to a new decoder and compares the step reported for every byte. C1, F5 and
// FF are refused at once, since no valid character starts with them. Other overlong forms,
// surrogates and values past the limit are refused only at the last byte: F4 90 80 80 would be
// U+110000, one past the largest.
TEST(Utf8Decoder, StepsOfEachForm) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Step> steps;  // one for each byte
    char32_t code;            // after the last Complete
  } cases[] = {
      {"ASCII", "A", {Step::Complete}, U'A'},
      {"two bytes", "\xC3\xA9", {Step::Partial, Step::Complete}, U'\u00E9'},
      {"three bytes", "\xE2\x94\x8C", {Step::Partial, Step::Partial, Step::Complete}, U'\u250C'},
      {"four bytes",
       "\xF0\x9F\x98\x80",
       {Step::Partial, Step::Partial, Step::Partial, Step::Complete},
       U'\U0001F600'},
      {"largest",
       "\xF4\x8F\xBF\xBF",
       {Step::Partial, Step::Partial, Step::Partial, Step::Complete},
       U'\U0010FFFF'},
      {"overlong two", "\xC1\x81", {Step::Invalid, Step::Invalid}, 0},
      {"overlong three", "\xE0\x80\x80", {Step::Partial, Step::Partial, Step::Invalid}, 0},
      {"overlong four",
       "\xF0\x8F\xBF\xBF",
       {Step::Partial, Step::Partial, Step::Partial, Step::Invalid},
       0},
      {"surrogate", "\xED\xA0\x80", {Step::Partial, Step::Partial, Step::Invalid}, 0},
      {"past U+10FFFF",
       "\xF4\x90\x80\x80",
       {Step::Partial, Step::Partial, Step::Partial, Step::Invalid},
       0},
      {"starts nothing", "\xF5\xFF", {Step::Invalid, Step::Invalid}, 0},
      {"continuation without a start", "\x80", {Step::Invalid}, 0},
      {"broken by ASCII",
       "\xC3"
       "A",
       {Step::Partial, Step::Broken},
       0},
      {"broken by a start", "\xE2\x94\xC3", {Step::Partial, Step::Partial, Step::Broken}, 0},
  };
  for (const Case& c : cases) {
    pc::Utf8Decoder decoder;
    std::vector<Step> steps;
    // char may be signed, so the cast keeps bytes from 0x80 up in the range 128 to 255.
    for (const char byte : c.bytes) steps.push_back(decoder.take(static_cast<uint8_t>(byte)));
    EXPECT_EQ(steps, c.steps) << "case " << c.name;
    // A code of 0 in the table means that no character completes, so there is nothing to compare.
    if (c.code != 0) {
      EXPECT_EQ(decoder.code(), c.code) << "case " << c.name;
    }
    // Complete, Invalid and Broken alike must leave no half-read character behind.
    EXPECT_FALSE(decoder.partial()) << "case " << c.name;
  }
}

// A byte that broke a character off is given again and starts anew.
TEST(Utf8Decoder, TheByteThatBreaksACharacterStartsTheNext) {
  pc::Utf8Decoder decoder;
  EXPECT_EQ(decoder.take(0xE2), Step::Partial);
  EXPECT_TRUE(decoder.partial());
  // E2 still waits for continuation bytes and C3 is not one. Broken reports only the loss of the
  // old character; C3 is not taken in, so the caller has to pass it again.
  EXPECT_EQ(decoder.take(0xC3), Step::Broken);
  EXPECT_FALSE(decoder.partial());
  EXPECT_EQ(decoder.take(0xC3), Step::Partial);
  EXPECT_EQ(decoder.take(0xA9), Step::Complete);
  // C3 gives the bits 3 and A9 the bits 0x29: 3 * 64 + 0x29 = 0xE9.
  EXPECT_EQ(decoder.code(), U'\u00E9');
}

// Covers each encoded length from one to four bytes, and the largest code point.
TEST(Utf8Decoder, EncodesWhatItDecodes) {
  const struct {
    char32_t code;
    std::string bytes;
  } cases[] = {
      {U'A', "\x41"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u250C', "\xE2\x94\x8C"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string bytes;
    pc::AppendUtf8(c.code, bytes);
    EXPECT_EQ(bytes, c.bytes) << "U+" << std::hex << static_cast<uint32_t>(c.code);
    pc::Utf8Decoder decoder;
    Step step = Step::Partial;
    // Only the last byte's step is kept; it must be the one that completes the character.
    for (const char byte : c.bytes) step = decoder.take(static_cast<uint8_t>(byte));
    EXPECT_EQ(step, Step::Complete) << "U+" << std::hex << static_cast<uint32_t>(c.code);
    EXPECT_EQ(decoder.code(), c.code) << "U+" << std::hex << static_cast<uint32_t>(c.code);
  }
}

}  // namespace
