// What the host finds the menu on the screen offers: the access test of an option, and the
// blocks of the usable highlight records, relative ones at their option's text.
#include "board/menu_options/offered_options.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>

#include "board/board.h"
#include "board/host_console/console.h"
#include "board/menu_files/menu_screen.h"
#include "board/menu_options/option_access.h"
#include "board/scripted/scripted_caller.h"
#include "module/contract/bytes.h"
#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

using Access = lightbar::ItemAccess;

// Monday 2026-01-05 10:00 local time.
int64_t Monday10() {
  std::tm local = {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 5;
  local.tm_hour = 10;
  // A negative value lets mktime decide whether daylight saving applies; a fixed choice could
  // shift the hour in some zones and land in another half-hour slot.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

// Each case starts from an access record that admits everyone and a default caller, and changes
// just what its condition needs. Cases that leave the caller alone lean on the profile's defaults:
// the expected results need a level of exactly 100 and an age above 30, so other defaults would
// break them.
TEST(OptionAccess, EachConditionOfferedOrNot) {
  struct Case {
    const char* name;
    // Writes the condition into the raw record. Flags are bit sets: a required 5 (bits 0 and 2)
    // fails against a caller's 4 because bit 0 is missing, and a forbidden 2 fails against 7
    // because bit 1 is set.
    void (*access)(std::array<uint8_t, Access::kSize>&);
    void (*caller)(board::CallerProfile&);
    bool offered;
  } cases[] = {
      {"open to all", [](auto&) {}, [](auto&) {}, true},
      {"level below the minimum", [](auto& a) { lightbar::WriteLE16(a, Access::kMinLevel, 101); },
       [](auto&) {}, false},
      {"level at the minimum and the maximum",
       [](auto& a) {
         // Both bounds are inclusive, so a level of 100 passes between 100 and 100.
         lightbar::WriteLE16(a, Access::kMinLevel, 100);
         lightbar::WriteLE16(a, Access::kMaxLevel, 100);
       },
       [](auto&) {}, true},
      {"level above the maximum", [](auto& a) { lightbar::WriteLE16(a, Access::kMaxLevel, 99); },
       [](auto&) {}, false},
      {"a required flag missing",
       [](auto& a) { lightbar::WriteLE32(a, Access::kRequiredFlags, 5); },
       [](auto& c) { c.accessFlags = 4; }, false},
      {"a forbidden flag set", [](auto& a) { lightbar::WriteLE32(a, Access::kForbiddenFlags, 2); },
       [](auto& c) { c.accessFlags = 7; }, false},
      {"birthday tomorrow: one year younger", [](auto& a) { a[Access::kMinAge] = 20; },
       [](auto& c) {
         // The twentieth birthday is one day after the test date, so the age is still 19 and
         // misses the minimum of 20.
         c.birth = {2006, 1, 6};
       },
       false},
      {"birthday today", [](auto& a) { a[Access::kMinAge] = 20; },
       [](auto& c) {
         // 2026 less 2006 is 20, and the new age counts from the birthday itself.
         c.birth = {2006, 1, 5};
       },
       true},
      {"too old", [](auto& a) { a[Access::kMaxAge] = 30; }, [](auto&) {}, false},
      {"another sex", [](auto& a) { a[Access::kSex] = 2; }, [](auto& c) { c.sex = 1; }, false},
      {"value A too small", [](auto& a) { lightbar::WriteLE16(a, Access::kMinValueA, 3); },
       [](auto& c) { c.valueA = 2; }, false},
      {"value B enough", [](auto& a) { lightbar::WriteLE16(a, Access::kMinValueB, 3); },
       [](auto& c) { c.valueB = 3; }, true},
      {"not this half hour (Monday 10:00: byte 2, bit 4)",
       [](auto& a) { a[Access::kTimeFrame + 2] = 0xEF; }, [](auto&) {}, false},
      {"this node barred (node 9: byte 1, bit 0)", [](auto& a) { a[Access::kBarredNodes + 1] = 1; },
       [](auto& c) { c.node = 9; }, false},
      {"too slow", [](auto& a) { lightbar::WriteLE32(a, Access::kMinSpeed, 600); },
       [](auto& c) { c.speed = 300; }, false},
      {"the local console passes the speeds",
       [](auto& a) {
         // Compared as a plain number, speed 0 would fail the minimum of 600; the local console is
         // exempt from both limits.
         lightbar::WriteLE32(a, Access::kMinSpeed, 600);
         lightbar::WriteLE32(a, Access::kMaxSpeed, 9600);
       },
       [](auto& c) { c.speed = 0; }, true},
      {"too fast", [](auto& a) { lightbar::WriteLE32(a, Access::kMaxSpeed, 9600); },
       [](auto& c) { c.speed = 38400; }, false},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, Access::kSize> bytes = {};
    // A clear bit closes its half hour, so a zeroed time frame would refuse everyone. Monday 10:00
    // is half hour 20 of the day, 2 * 8 + 4, hence byte 2, bit 4, which 0xEF clears. Barred nodes
    // work the other way, a set bit refusing: node 9 is the ninth bit, byte 1, bit 0.
    for (size_t i = 0; i < Access::kTimeFrameSize; ++i) bytes[Access::kTimeFrame + i] = 0xFF;
    c.access(bytes);
    board::CallerProfile caller;
    c.caller(caller);
    EXPECT_EQ(board::IsOptionOffered(Access{bytes}, caller, Monday10()), c.offered)
        << "case " << c.name;
  }
}

class NoInput : public board::InputDriver {
 public:
  bool awaitInput(board::Board&) override { return false; }
  bool idle(board::Board&) override { return false; }
};

TEST(OfferedOptions, UsableRecordsAndTheirBlocksOnTheScreen) {
  test::TempDir menus;
  menus.write(
      "MAIN.PBM",
      test::MenuFileBytes(
          {"",
           7,
           15,
           {{"A) Alpha", 'A'}, {"B) Beta", 'B', 200}, {"C) Gamma", 'C'}, {"D) Delta", 'D'}}}));
  menus.write("GLOBAL.PBM", test::MenuFileBytes({"", 7, 15, {{"G) Goodbye", 'G'}}}));
  // Cursor sequences give the row before the column, while the highlight records give the column
  // first: "2;30" here is column 30, row 2 there.
  menus.write("MAIN.ANS", "\x1b[2;3HA) Alpha\x1b[2;30HC) Gamma\x1b[4;3HB) Beta\x1b[4;30HD) Delta");
  // The corners of the relative record are offsets from the option's text: 0 to 7 across and 0
  // down cover columns 30 to 37 of row 2, the eight cells of "C) Gamma".
  menus.write("MAIN.GLM", test::HighlightFileBytes({
                              {'B', 0x10, 3, 4, 9, 4},     // not offered: level 200
                              {0, 0x10, 1, 1, 80, 25},     // free
                              {'A', 0x10, 10, 2, 3, 2},    // corners in either order
                              {'C', 0x10, 0, 0, 7, 0, 1},  // at C's text: column 30, row 2
                              {'D', 0x10, 30, 4, 37, 4},
                              {'X', 0x10, 1, 6, 9, 6},  // no option
                              {';', 0x10, 1, 7, 9, 7},  // always listed
                              {'D', 0x10, 1, 8, 9, 8},  // a second block of D
                          }));
  board::BoardSettings settings;
  settings.menuDirectory = menus.path() + "/";
  settings.menuName = "MAIN";
  // The clock counts milliseconds, mktime seconds.
  board::VirtualClock clock(Monday10() * 1000);
  board::NoLine line;
  NoInput input;
  board::Board host(settings, clock, line, input);
  // The menu has to be on the screen before the search, which places relative records by the text
  // found there.
  board::ShowMenuScreen(host);
  const board::OfferedOptions offered = board::FindOfferedOptions(host);
  // B is missing because of its level. G comes from the global menu and counts although no record
  // highlights it.
  EXPECT_EQ(offered.hotkeys, "ACDG");
  // Of the eight records, those of B, X and the free one drop out, leaving A, C, D, ';' and the
  // second D. The first is therefore A's, though two records precede it in the file.
  ASSERT_EQ(offered.blocks.size(), 5u);
  EXPECT_EQ(offered.first(), 'A');
  struct Case {
    const char* name;
    int col, row;
    std::optional<uint8_t> hotkey;
  } cases[] = {
      {"A's first cell", 3, 2, 'A'},
      {"A's last cell", 10, 2, 'A'},
      {"past A", 11, 2, std::nullopt},
      {"C's relative block", 30, 2, 'C'},
      {"C's last cell", 37, 2, 'C'},
      {"B is not offered", 5, 4, std::nullopt},
      {"D", 33, 4, 'D'},
      {"X is no option", 2, 6, std::nullopt},
      {"the ';' record", 2, 7, ';'},
      {"D's second block", 9, 8, 'D'},
      {"nowhere", 40, 20, std::nullopt},
  };
  // The free record spans 80 by 25 cells, so the cells expected to be empty also show that it was
  // dropped.
  for (const auto& c : cases) EXPECT_EQ(offered.at(c.col, c.row), c.hotkey) << "case " << c.name;
}

}  // namespace
