/*
 * Checks how a menu header's prompt is turned into host calls. Each prompt test packs a prompt and
 * two stored colours into a MenuHeader, sets up a FakeHost, runs ShowMenuPrompt and compares the
 * setcolor and print calls in the host's log with what it expects. ShowMenuPrompt is not handed
 * the host, so the FakeHost has to exist before the call. The colour conversion behind the
 * expected attributes has a table of its own.
 */
#include "module/menu/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu_bytes.h"
#include "support/fake_host.h"

namespace {

using board::HostCall;
using lightbar::MenuHeader;

// Has the same shape as a logged call, so expected lists compare with ==. The attribute is the one
// sent to the host, not the stored colour.
HostCall Color(int attribute) {
  return {"setcolor", {attribute}};
}
HostCall Print(const std::string& text) {
  return {"print", {text}};
}

// The copy has no bounds check: HeaderBytes must not return more bytes than header.bytes holds.
MenuHeader Header(const std::string& prompt, uint8_t colour, uint8_t highlightColour) {
  MenuHeader header;
  const std::string bytes = menu_test::HeaderBytes(prompt, colour, highlightColour);
  std::copy(bytes.begin(), bytes.end(), header.bytes.begin());
  return header;
}

TEST(MenuColourToAttribute, ExchangesColourBitsAndReversesIntensity) {
  struct Case {
    uint8_t colour;
    uint8_t attribute;
  };
  // In each half the three colour bits are mirrored, and bit 3 is flipped. For 0x1E, the 1 (001)
  // becomes 4 (100), and the E, which is 6 (110) with bit 3 set, becomes 3 (011) with it clear:
  // 0x43.
  const Case cases[] = {
      {0x07, 0x0F},
      {0x0F, 0x07},
      {0x1E, 0x43},
      {0x71, 0x7C},
      {0x00, 0x08},
      {0x01, 0x0C},
      {0x04, 0x09},
      {0x2A, 0x22},
      {0x4B, 0x16},
      // Bit 7 is not carried.
      {0x80, 0x08},
      {0xF7, 0x7F},
  };
  // int{} makes a failure print the colour as a number; a uint8_t would be streamed as a
  // character.
  for (const Case& c : cases)
    EXPECT_EQ(lightbar::MenuColourToAttribute(c.colour), c.attribute) << "case " << int{c.colour};
}

TEST(ShowMenuPrompt, PrintsSegmentsInAlternatingColours) {
  struct Case {
    const char* name;
    const char* prompt;
    uint8_t colour, highlightColour;  // as stored: 0x07 gives 0x0F, 0x1E gives 0x43
    std::vector<HostCall> calls;
  };
  // Each printed segment is followed by a switch to the other colour, and the last call sets the
  // opening colour without its upper four bits: 0x43 ends as 0x03. A backslash code sets the
  // opening colour unconverted, even from a later segment, and leaves its value in the text as a
  // byte; '/' is one below '0', hence 0xFF. The literals are split after \x01 and \x02 because a
  // following a or c would be read as another hex digit.
  const Case cases[] = {
      {"one segment",
       "Choose",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("Choose"), Color(0x43), Color(0x0F)}},
      {"three segments",
       "a^b^c",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("a"), Color(0x43), Print("b"), Color(0x0F), Print("c"),
        Color(0x43), Color(0x0F)}},
      {"a run of carets is one cut",
       "a^^b",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("a"), Color(0x43), Print("b"), Color(0x0F), Color(0x0F)}},
      {"carets at both ends",
       "^a^b^",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("a"), Color(0x43), Print("b"), Color(0x0F), Color(0x0F)}},
      {"only carets", "^^", 0x07, 0x1E, {Color(0x0F), Print("\n"), Color(0x0F)}},
      {"background dropped at the end",
       "x",
       0x1E,
       0x07,
       {Color(0x43), Print("\n"), Print("x"), Color(0x0F), Color(0x03)}},
      {"backslash 5",
       "\\5x^y",
       0x07,
       0x1E,
       {Color(0x05), Print("\n"), Print("\x05x"), Color(0x43), Print("y"), Color(0x05),
        Color(0x05)}},
      {"backslash 0 takes the stored colour",
       "\\0x",
       0x1E,
       0x07,
       {Color(0x1E), Print("\n"), Print("\x1Ex"), Color(0x0F), Color(0x0E)}},
      {"the last backslash decides",
       "\\1a^b\\2c",
       0x07,
       0x1E,
       {Color(0x02), Print("\n"),
        Print("\x01"
              "a"),
        Color(0x43),
        Print("b\x02"
              "c"),
        Color(0x02), Color(0x02)}},
      {"backslash below 0",
       "\\/",
       0x07,
       0x1E,
       {Color(0xFF), Print("\n"), Print("\xFF"), Color(0x43), Color(0x0F)}},
      {"backslash at the end",
       "ab\\",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("ab"), Color(0x43), Color(0x0F)}},
      {"semicolon printed",
       "a;b",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("a;b"), Color(0x43), Color(0x0F)}},
      {"shared codes",
       "~ `@!",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("-1 Bob ClubAnn!"), Color(0x43), Color(0x0F)}},
      {"macro left for the host",
       "@<USER>@",
       0x07,
       0x1E,
       {Color(0x0F), Print("\n"), Print("@<USER>@"), Color(0x43), Color(0x0F)}},
      {"bit 7 of the stored colours",
       "a^b",
       0x80,
       0xF7,
       {Color(0x08), Print("\n"), Print("a"), Color(0x7F), Print("b"), Color(0x08), Color(0x08)}},
  };
  for (const Case& c : cases) {
    test::FakeHost host;
    // The "shared codes" case prints this as -1: the value is taken as a signed 16-bit number.
    host.valueA = 65535;
    host.setUser(lightbar::user_record::kRecordNumberA, 7, 2);
    host.setUser(lightbar::user_record::kRecordNumberB, 9, 2);
    host.namesA = {{7, "Ann"}};
    host.namesB = {{9, "Bob Club"}};
    lightbar::ShowMenuPrompt(Header(c.prompt, c.colour, c.highlightColour));
    EXPECT_EQ(host.log.calls(), c.calls) << "case " << c.name;
  }
}

TEST(ShowMenuPrompt, ExpandsTheHostsMacrosOnceBeforeCutting) {
  test::FakeHost host;
  int expansions = 0;
  // The prompt itself has no caret, so the three segments below can only appear if the cut comes
  // after the expansion.
  host.expandMacros = [&](const std::string& source, int maxLength) {
    ++expansions;
    EXPECT_EQ(maxLength, 250);
    EXPECT_EQ(source, "[@<X>@]");
    return std::string("[^mid^]");
  };
  lightbar::ShowMenuPrompt(Header("[@<X>@]", 0x07, 0x1E));
  EXPECT_EQ(expansions, 1);
  const std::vector<HostCall> calls = {Color(0x0F), Print("\n"),  Print("["),
                                       Color(0x43), Print("mid"), Color(0x0F),
                                       Print("]"),  Color(0x43),  Color(0x0F)};
  EXPECT_EQ(host.log.calls(), calls);
  EXPECT_NE(host.rowText(2).find("[mid]"), std::string::npos);
}

// Each of the 150 tildes becomes "-1", which would make 300 characters; the limit of 250 leaves
// 125 pairs, still printed as one segment.
TEST(ShowMenuPrompt, TextGrowsPastThePromptAndIsCutAt250) {
  test::FakeHost host;
  host.valueA = 65535;
  lightbar::ShowMenuPrompt(Header(std::string(150, '~'), 0x07, 0x1E));
  ASSERT_EQ(host.log.calls().size(), 5u);
  std::string expected;
  for (int i = 0; i < 125; ++i) expected += "-1";
  EXPECT_EQ(host.log.calls()[2], Print(expected));
}

// Regression: a prompt that fills its field was read on into the colour bytes after it.
TEST(ShowMenuPrompt, ReadsThePromptOnlyWithinItsField) {
  test::FakeHost host;
  MenuHeader header = Header("", 0x07, 0x1E);
  // Leaves no zero byte in the field, so only the field's size can end the prompt.
  std::fill_n(header.bytes.begin() + MenuHeader::kPrompt, MenuHeader::kPromptSize, 'P');
  lightbar::ShowMenuPrompt(header);
  ASSERT_EQ(host.log.calls().size(), 5u);
  EXPECT_EQ(host.log.calls()[2], Print(std::string(MenuHeader::kPromptSize, 'P')));
}

}  // namespace
