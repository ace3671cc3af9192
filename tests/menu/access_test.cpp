/*
 * Checks the rules that decide whether a menu item is offered: age, weekday and half hour, then
 * the whole access block. The tables of cases put a fake host into a known state, change fields of
 * an item that starts out open, and compare the answer. IsItemAccessible is handed just the access
 * bytes; user record, date, node, speed and clock reach it through the host, so a FakeHost has to
 * exist before the call. The last test replaces functions in the shared host table and logs their
 * use in a global string.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "menu/menu_bytes.h"
#include "module/host/host.h"
#include "module/menu/menu_data.h"
#include "support/fake_host.h"

namespace {

using lightbar::ItemAccess;
using lightbar::MenuItem;
using lightbar::user_record::kAccessFlags;
using lightbar::user_record::kBirthDate;
using lightbar::user_record::kLevel;
using lightbar::user_record::kSex;
using menu_test::OpenItem;
using menu_test::SetAccess16;
using menu_test::SetAccess32;
using menu_test::SetAccess8;

// Seconds of a local time, so that the host's local-time conversion gives it back.
int64_t LocalSeconds(int year, int month, int day, int hour, int minute) {
  // std::tm counts years from 1900 and months from 0, so January 2024 goes in as 124 and 0.
  std::tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // -1 lets mktime work out whether daylight saving time applies; a fixed 0 or 1 could move the
  // result by an hour for part of the year.
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

// Packs the date into three bytes, day lowest, then month, then years since 1900: 15 June 2006
// becomes 15 | 6 << 8 | 106 << 16 = 0x6A060F. The year has to stay below 256 to fit.
void SetBirth(test::FakeHost& host, int day, int month, int year1900) {
  host.setUser(kBirthDate, static_cast<uint32_t>(day | (month << 8) | (year1900 << 16)), 3);
}

// The age is the difference of the years, less one while this year's birthday is still to come: on
// 15 June 2024 a birth on 16 June 2000 gives 24 - 1 = 23. A birth after the host date gives -1
// rather than 0, and so a minimum age of 0 can refuse it.
TEST(AgeInYears, CountsWholeYearsToTheHostDate) {
  struct Case {
    const char* name;
    // Day, month and years since 1900, in the same order as the host's date.
    lightbar::HostDateValue birth;
    int age;
  };
  const Case cases[] = {
      {"birthday today", {15, 6, 100}, 24},      {"birthday tomorrow", {16, 6, 100}, 23},
      {"birthday yesterday", {14, 6, 100}, 24},  {"birthday next month", {1, 7, 100}, 23},
      {"birthday last month", {30, 5, 100}, 24}, {"born in 1900", {1, 1, 0}, 124},
      {"born today", {15, 6, 124}, 0},           {"born tomorrow", {16, 6, 124}, -1},
      {"born next year", {1, 1, 125}, -1},
  };
  test::FakeHost host;
  host.date = {15, 6, 124};
  for (const Case& c : cases) EXPECT_EQ(lightbar::AgeInYears(c.birth), c.age) << "case " << c.name;
}

// The frame is a bit table: six bytes a day from Monday on, four hours a byte, half an hour a bit,
// lowest bit first. Saturday 12:00 is byte 5 * 6 + 12 / 4 = 33, bit 0; Sunday 23:30 is byte 6 * 6
// + 5 = 41, bit 3 * 2 + 1 = 7.
TEST(IsInTimeFrame, TakesTheBitOfTheWeekdayAndHalfHour) {
  struct Case {
    const char* name;
    int day, hour, minute;  // January 2024: the 1st is a Monday
    size_t byte;
    int bit;
  };
  const Case cases[] = {
      {"Monday 00:00", 1, 0, 0, 0, 0},    {"Monday 00:29", 1, 0, 29, 0, 0},
      {"Monday 00:30", 1, 0, 30, 0, 1},   {"Monday 03:59", 1, 3, 59, 0, 7},
      {"Monday 04:30", 1, 4, 30, 1, 1},   {"Monday 23:59", 1, 23, 59, 5, 7},
      {"Tuesday 00:00", 2, 0, 0, 6, 0},   {"Saturday 12:00", 6, 12, 0, 33, 0},
      {"Sunday 00:00", 7, 0, 0, 36, 0},   {"Sunday 23:30", 7, 23, 30, 41, 7},
      {"Sunday 23:59", 7, 23, 59, 41, 7},
  };
  test::FakeHost host;
  for (const Case& c : cases) {
    const int64_t time = LocalSeconds(2024, 1, c.day, c.hour, c.minute);
    // Two opposite tables pin down the bit: with just the expected bit set the time must be
    // inside, and with just that bit clear it must be outside.
    std::array<uint8_t, ItemAccess::kTimeFrameSize> only = {};
    only[c.byte] = static_cast<uint8_t>(1 << c.bit);
    std::array<uint8_t, ItemAccess::kTimeFrameSize> allBut;
    allBut.fill(0xFF);
    // The complement is computed as an int, so the cast cuts it back to eight bits: bit 1 gives
    // 0xFD.
    allBut[c.byte] = static_cast<uint8_t>(~(1 << c.bit));
    EXPECT_TRUE(lightbar::IsInTimeFrame(time, only)) << "case " << c.name;
    EXPECT_FALSE(lightbar::IsInTimeFrame(time, allBut)) << "case " << c.name;
  }
}

// The item starts open, so a refusal comes from what the setup changed. For maximum level, maximum
// age, sex and maximum speed a zero field means no limit, whereas a time frame of zeros shuts the
// item at any time.
TEST(IsItemAccessible, AppliesEveryCondition) {
  struct Case {
    const char* name;
    std::function<void(test::FakeHost&, MenuItem&)> setup;
    bool offered;
  };
  using H = test::FakeHost;
  const Case cases[] = {
      {"open item", [](H&, MenuItem&) {}, true},
      {"level at min and max",
       [](H&, MenuItem& i) {
         // The level is not set here: the case needs the fake host's user to start at level 100,
         // and it shows that both limits are inclusive.
         SetAccess16(i, ItemAccess::kMinLevel, 100);
         SetAccess16(i, ItemAccess::kMaxLevel, 100);
       },
       true},
      {"level above max",
       [](H& h, MenuItem& i) {
         h.setUser(kLevel, 101, 2);
         SetAccess16(i, ItemAccess::kMinLevel, 100);
         SetAccess16(i, ItemAccess::kMaxLevel, 100);
       },
       false},
      {"level below min",
       [](H& h, MenuItem& i) {
         h.setUser(kLevel, 99, 2);
         SetAccess16(i, ItemAccess::kMinLevel, 100);
       },
       false},
      {"no level limits", [](H& h, MenuItem&) { h.setUser(kLevel, 65535, 2); }, true},
      {"required flags held",
       [](H& h, MenuItem& i) {
         h.setUser(kAccessFlags, 0x7, 4);
         SetAccess32(i, ItemAccess::kRequiredFlags, 0x5);
       },
       true},
      {"required and forbidden",
       [](H& h, MenuItem& i) {
         h.setUser(kAccessFlags, 0x7, 4);
         SetAccess32(i, ItemAccess::kRequiredFlags, 0x5);
         // One forbidden flag that the user holds is enough to refuse, although the required flags
         // are met: 0x7 & 0x2 is not zero.
         SetAccess32(i, ItemAccess::kForbiddenFlags, 0x2);
       },
       false},
      {"required flag missing",
       [](H& h, MenuItem& i) {
         h.setUser(kAccessFlags, 0x7, 4);
         // Bit 0 is held and bit 31 is not, so asking whether any required flag is held would let
         // this user in; the whole mask has to be covered.
         SetAccess32(i, ItemAccess::kRequiredFlags, 0x80000001);
       },
       false},
      {"forbidden flag not held",
       [](H& h, MenuItem& i) {
         h.setUser(kAccessFlags, 0x7, 4);
         SetAccess32(i, ItemAccess::kForbiddenFlags, 0x80000000);
       },
       true},
      {"turns 18 today",
       [](H& h, MenuItem& i) {
         // 124 - 106 = 18 on the birthday itself; the next case, born one day later, is still 17.
         SetBirth(h, 15, 6, 106);
         SetAccess8(i, ItemAccess::kMinAge, 18);
       },
       true},
      {"turns 18 tomorrow",
       [](H& h, MenuItem& i) {
         SetBirth(h, 16, 6, 106);
         SetAccess8(i, ItemAccess::kMinAge, 18);
       },
       false},
      {"18 today above max 17",
       [](H& h, MenuItem& i) {
         SetBirth(h, 15, 6, 106);
         SetAccess8(i, ItemAccess::kMaxAge, 17);
       },
       false},
      {"17 until tomorrow, max 17",
       [](H& h, MenuItem& i) {
         SetBirth(h, 16, 6, 106);
         SetAccess8(i, ItemAccess::kMaxAge, 17);
       },
       true},
      {"born in the future, min age 0", [](H& h, MenuItem&) { SetBirth(h, 16, 6, 124); }, false},
      {"sex matches",
       [](H& h, MenuItem& i) {
         h.setUser(kSex, 2, 1);
         SetAccess8(i, ItemAccess::kSex, 2);
       },
       true},
      {"sex differs",
       [](H& h, MenuItem& i) {
         h.setUser(kSex, 1, 1);
         SetAccess8(i, ItemAccess::kSex, 2);
       },
       false},
      {"any sex", [](H& h, MenuItem&) { h.setUser(kSex, 1, 1); }, true},
      {"value A at minimum",
       [](H& h, MenuItem& i) {
         h.valueA = 500;
         SetAccess16(i, ItemAccess::kMinValueA, 500);
       },
       true},
      {"value A below",
       [](H& h, MenuItem& i) {
         h.valueA = 499;
         SetAccess16(i, ItemAccess::kMinValueA, 500);
       },
       false},
      {"value B above 0x8000",
       [](H& h, MenuItem& i) {
         h.valueB = 0x9000;
         SetAccess16(i, ItemAccess::kMinValueB, 0x8000);
       },
       true},
      {"value B below",
       [](H& h, MenuItem& i) {
         // Shows that the comparison is unsigned: as signed 16-bit numbers this would be 32767
         // against -32768, and the item would be offered.
         h.valueB = 0x7FFF;
         SetAccess16(i, ItemAccess::kMinValueB, 0x8000);
       },
       false},
      {"time frame all zero",
       [](H&, MenuItem& i) {
         // OpenItem opens the whole frame, so it has to be cleared byte by byte to leave no half
         // hour open.
         for (size_t b = 0; b < ItemAccess::kTimeFrameSize; ++b)
           SetAccess8(i, ItemAccess::kTimeFrame + b, 0);
       },
       false},
      {"time frame of Monday 04:30 only",
       [](H& h, MenuItem& i) {
         for (size_t b = 0; b < ItemAccess::kTimeFrameSize; ++b)
           SetAccess8(i, ItemAccess::kTimeFrame + b, 0);
         // Monday 04:30 to 04:59 is byte 4 / 4 = 1, bit 1, hence 0x02, and 04:45 falls within it.
         // The fake clock is set in milliseconds, hence the factor 1000 on the next line.
         SetAccess8(i, ItemAccess::kTimeFrame + 1, 0x02);
         h.timeMs = LocalSeconds(2024, 1, 1, 4, 45) * 1000;
       },
       true},
      {"node 1 barred", [](H&, MenuItem& i) { SetAccess8(i, ItemAccess::kBarredNodes, 0x01); },
       false},
      {"node 2 barred, on node 1",
       [](H&, MenuItem& i) { SetAccess8(i, ItemAccess::kBarredNodes, 0x02); }, true},
      {"node 8 barred",
       [](H& h, MenuItem& i) {
         // Nodes count from 1, so node n has byte (n - 1) / 8 and bit (n - 1) % 8: node 8 is bit 7
         // of byte 0, and node 9 begins byte 1.
         h.node = 8;
         SetAccess8(i, ItemAccess::kBarredNodes, 0x80);
       },
       false},
      {"node 9 barred",
       [](H& h, MenuItem& i) {
         h.node = 9;
         SetAccess8(i, ItemAccess::kBarredNodes + 1, 0x01);
       },
       false},
      {"node 9, node 1 barred",
       [](H& h, MenuItem& i) {
         // Nodes 1 and 9 both use bit 0 but in different bytes, so a lookup that lost the byte
         // index would refuse node 9 here.
         h.node = 9;
         SetAccess8(i, ItemAccess::kBarredNodes, 0x01);
       },
       true},
      {"node 800 barred",
       [](H& h, MenuItem& i) {
         // 799 / 8 = 99 and 799 % 8 = 7, which is the last bit of the table.
         h.node = 800;
         SetAccess8(i, ItemAccess::kBarredNodes + 99, 0x80);
       },
       false},
      {"local caller, high min speed",
       [](H&, MenuItem& i) { SetAccess32(i, ItemAccess::kMinSpeed, 600); }, true},
      {"local caller, low max speed",
       [](H&, MenuItem& i) { SetAccess32(i, ItemAccess::kMaxSpeed, 300); }, true},
      {"300 below min 600",
       [](H& h, MenuItem& i) {
         // A set speed is held against the limits. The two local cases above leave the speed as
         // the fake host starts it, and they pass both a minimum of 600 and a maximum of 300.
         h.speed = 300;
         SetAccess32(i, ItemAccess::kMinSpeed, 600);
       },
       false},
      {"600 at min 600",
       [](H& h, MenuItem& i) {
         h.speed = 600;
         SetAccess32(i, ItemAccess::kMinSpeed, 600);
       },
       true},
      {"no max speed", [](H& h, MenuItem&) { h.speed = 0xFFFFFFFF; }, true},
      {"above max speed",
       [](H& h, MenuItem& i) {
         h.speed = 33600;
         SetAccess32(i, ItemAccess::kMaxSpeed, 28800);
       },
       false},
      {"at max speed",
       [](H& h, MenuItem& i) {
         h.speed = 28800;
         SetAccess32(i, ItemAccess::kMaxSpeed, 28800);
       },
       true},
  };
  for (const Case& c : cases) {
    // A new host and item for each case keep one setup from leaking into the next. The date is set
    // before the setup runs because the age cases count from 15 June 2024.
    test::FakeHost host;
    host.date = {15, 6, 124};
    MenuItem item = OpenItem('A');
    c.setup(host, item);
    EXPECT_EQ(lightbar::IsItemAccessible(item.access()), c.offered) << "case " << c.name;
  }
}

// Regression: a node above 800 was looked up past the last byte of the item.
TEST(IsItemAccessible, NodeOutsideTheBarredTableIsNotBarred) {
  struct Case {
    uint16_t node;
    bool offered;
  };
  // With the table full of ones, 800 is the highest node it can bar. Node 801 would need byte 100,
  // one past the end, and node 0 has no bit, so both are let in.
  const Case cases[] = {{800, false}, {801, true}, {65535, true}, {0, true}};
  for (const Case& c : cases) {
    test::FakeHost host;
    host.node = c.node;
    MenuItem item = OpenItem('A');
    for (size_t b = 0; b < ItemAccess::kBarredNodesSize; ++b)
      SetAccess8(item, ItemAccess::kBarredNodes + b, 0xFF);
    EXPECT_EQ(lightbar::IsItemAccessible(item.access()), c.offered) << "case node " << c.node;
  }
}

// Which host values were asked, in order: A, B, T (the clock).
std::string gAsked;

// Level and sex are tested before value A, then come value B and last the clock, and a failed test
// ends the questions. Both values are answered with 0, so a minimum of 1 fails: set for value B,
// it leaves the log at "AB" with no T.
TEST(IsItemAccessible, AsksEachHostValueOnlyWhenTheTestsBeforeItPassed) {
  struct Case {
    const char* name;
    std::function<void(test::FakeHost&, MenuItem&)> setup;
    const char* asked;
  };
  using H = test::FakeHost;
  const Case cases[] = {
      {"level fails", [](H&, MenuItem& i) { SetAccess16(i, ItemAccess::kMinLevel, 200); }, ""},
      {"sex fails", [](H&, MenuItem& i) { SetAccess8(i, ItemAccess::kSex, 1); }, ""},
      {"value A fails", [](H&, MenuItem& i) { SetAccess16(i, ItemAccess::kMinValueA, 1); }, "A"},
      {"value B fails", [](H&, MenuItem& i) { SetAccess16(i, ItemAccess::kMinValueB, 1); }, "AB"},
      {"all pass", [](H&, MenuItem&) {}, "ABT"},
  };
  for (const Case& c : cases) {
    test::FakeHost host;
    auto& table = lightbar::HostTable();
    // The replacement functions capture nothing, so they can report only through the global
    // gAsked. They are set again in each round, after that round's FakeHost is made.
    table.set<lightbar::HostSlot::ValueA>([]() -> uint16_t {
      gAsked += 'A';
      return 0;
    });
    table.set<lightbar::HostSlot::ValueB>([]() -> uint16_t {
      gAsked += 'B';
      return 0;
    });
    table.set<lightbar::HostSlot::Time>([]() -> int64_t {
      gAsked += 'T';
      return 0;
    });
    // The log outlives a round, so it has to be emptied before the call whose questions are
    // compared.
    gAsked.clear();
    MenuItem item = OpenItem('A');
    c.setup(host, item);
    lightbar::IsItemAccessible(item.access());
    EXPECT_EQ(gAsked, c.asked) << "case " << c.name;
  }
}

}  // namespace
