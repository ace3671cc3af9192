/*
 * Checks how the codes in an item text become plain text: formatting marks vanish, and single
 * characters are replaced by values taken from the host. ApplyItemCodes gets nothing but the text,
 * so the fake host has to be alive and filled before the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module/host/host.h"
#include "module/menu/item_text.h"
#include "support/fake_host.h"

namespace {

using lightbar::user_record::kRecordNumberA;
using lightbar::user_record::kRecordNumberB;

// A host whose records name the user "Ann" (record A 7) and the club "Bob Club" (record B 9).
struct NamedHost : test::FakeHost {
  // Record 0 is named "wrong" in both tables, so a lookup that used 0 in place of the user's own
  // record numbers shows up in the result.
  NamedHost() {
    setUser(kRecordNumberA, 7, 2);
    setUser(kRecordNumberB, 9, 2);
    namesA = {{0, "wrong"}, {7, "Ann"}};
    namesB = {{0, "wrong"}, {9, "Bob Club"}};
  }
};

// A backslash takes the character after it along. An @ followed by < opens a macro that runs to
// the next @ and is kept as it is, so "@<A@@" is a closed macro and then a lone @, which becomes
// Ann. The tilde prints value A as a signed 16-bit number: 65535 gives -1.
TEST(ApplyItemCodes, DropsFormattingAndPutsInValues) {
  struct Case {
    const char* name;
    const char* text;
    uint16_t valueA;
    const char* expected;
  };
  const Case cases[] = {
      {"semicolon dropped", "Files;", 0, "Files"},
      {"carets dropped", "^Mail^", 0, "Mail"},
      {"backslash and next dropped", "\\1Mail", 0, "Mail"},
      {"backslash drops a backslash", "a\\\\b", 0, "ab"},
      {"backslash at the end", "Mail\\", 0, "Mail"},
      {"only codes", ";^\\x", 0, ""},
      {"tilde", "Msg ~", 42, "Msg 42"},
      {"tilde signed", "~", 65535, "-1"},
      {"tilde lowest", "~", 0x8000, "-32768"},
      {"grave accent", "Club `!", 0, "Club Bob Club!"},
      {"lone at", "Hi @!", 0, "Hi Ann!"},
      {"at at the end", "x@", 0, "xAnn"},
      {"macro kept", "@<USER>@ x", 0, "@<USER>@ x"},
      {"at inside a macro closes it", "@<A@@", 0, "@<A@Ann"},
      {"lone at before a macro", "@@<X>@", 0, "Ann@<X>@"},
      {"open macro at the end", "a@<", 0, "a@<"},
      {"codes mixed", "5;~^`", 65535, "5-1Bob Club"},
      {"high characters copied", "\xC4\xB3", 0, "\xC4\xB3"},
  };
  for (const Case& c : cases) {
    NamedHost host;
    host.valueA = c.valueA;
    EXPECT_EQ(lightbar::ApplyItemCodes(c.text), c.expected) << "case " << c.name;
  }
}

// Regression: a host name without a terminator was read past the end of its record buffer.
TEST(ApplyItemCodes, ReadsNamesOnlyWithinTheirRecords) {
  test::FakeHost host;
  auto& table = lightbar::HostTable();
  table.set<lightbar::HostSlot::ReadRecordA>(
      [](uint16_t, uint8_t* buffer) { std::memset(buffer, 'N', lightbar::kRecordASize); });
  table.set<lightbar::HostSlot::ReadRecordB>(
      [](uint16_t, uint8_t* buffer) { std::memset(buffer, 'M', lightbar::kRecordBSize); });
  EXPECT_EQ(lightbar::ApplyItemCodes("@"), std::string(lightbar::kRecordASize, 'N'));
  // Four bytes of record B lie outside the name, so an unterminated name stops after kRecordBSize
  // - 4 characters, while in record A it may fill the whole record.
  EXPECT_EQ(lightbar::ApplyItemCodes("`"), std::string(lightbar::kRecordBSize - 4, 'M'));
}

}  // namespace
