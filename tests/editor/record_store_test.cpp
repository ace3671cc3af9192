/*
 * Checks how highlight records are written, recoloured and deleted in MAIN.GLM and how the block
 * on screen follows. The fixture's helpers pass its screen, items and colour to the store, and the
 * tests compare the file byte for byte and the attributes row by row. `colour` is shared state: a
 * new record takes it, and redefining an existing record replaces it with that record's colour, so
 * the order of writes matters. A record is 128 bytes, with hotkey, colour, four corner bytes and
 * the relative flag in front; hotkey 0 marks it free.
 */
#include "module/editor/record_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "editor/editor_support.h"
#include "support/fake_host.h"
#include "support/run_program.h"

namespace {

using editor_test::Attrs;
using editor_test::Hex;
using editor_test::Item;
using editor_test::Record;
using lightbar::ColourStep;
using lightbar::ScreenAnchor;
using lightbar::ScreenPos;

constexpr int kCols = 40;
constexpr int kRows = 10;

class RecordStore : public ::testing::Test {
 protected:
  // Plain dots in 07 on all rows let painting show as a changed background digit: colour 0x10
  // turns 07 into 17.
  RecordStore() {
    host.setMenuDirectory(dir.path() + "/");
    for (int row = 1; row <= kRows; ++row) host.writeScreen(1, row, std::string(kCols, '.'), 0x07);
  }

  std::string file() const { return dir.read("MAIN.GLM"); }
  bool fileExists() const { return std::filesystem::exists(dir.file("MAIN.GLM")); }

  // Hands over the member `colour`, which the call may change, so a test can read afterwards what
  // the next new block would get.
  void write(uint8_t hotkey, ScreenPos start, ScreenPos end, bool relative = false,
             ScreenAnchor anchor = {}) {
    lightbar::WriteBlockRecord(screen, hotkey, relative, anchor, start, end, colour);
  }
  // Takes `items`, which write does not need: a stored relative record holds offsets, and the
  // option's text has to be found on screen before the block can be painted.
  void step(uint8_t hotkey, ColourStep direction) {
    lightbar::StepRecordColour(screen, items, hotkey, direction);
  }
  void erase(uint8_t hotkey) { lightbar::DeleteBlockRecord(screen, items, hotkey); }

  test::FakeHost host{kCols, kRows};
  test::TempDir dir;
  // Members are built in the order they are declared, so `host` exists by the time
  // FakeHost::Screen() is called here. Keep this line below it.
  lightbar::LocalScreen screen = test::FakeHost::Screen();
  std::vector<lightbar::MenuItem> items;
  uint8_t colour = 0x10;
};

TEST_F(RecordStore, FirstBlockOfAMenuCreatesAFileOfOneRecord) {
  write('A', {3, 2}, {10, 4});
  EXPECT_EQ(Hex(file()), Hex(Record('A', 0x10, 3, 2, 10, 4)));
  EXPECT_EQ(colour, 0x10);
  // Rows 1 and 5 border the block in rows 2 to 4 and must keep 07, which catches a block painted
  // one row too high or too low.
  EXPECT_EQ(host.rowAttrs(1), Attrs(kCols, 0, 0, "17", "07"));
  for (int row = 2; row <= 4; ++row) EXPECT_EQ(host.rowAttrs(row), Attrs(kCols, 3, 10, "17", "07"));
  EXPECT_EQ(host.rowAttrs(5), Attrs(kCols, 0, 0, "17", "07"));
  EXPECT_EQ(host.rowText(3), std::string(kCols, '.'));
}

TEST_F(RecordStore, RedefinitionInPlaceKeepsColourAndTailBytes) {
  const std::string other = Record('B', 0x30, 1, 1, 2, 2, 0, 0x11);
  dir.write("MAIN.GLM",
            other + Record('A', 0x50, 1, 1, 5, 1, 1, 0xEE) + Record('C', 0x60, 3, 3, 4, 4));
  write('A', {6, 7}, {9, 8});
  // The old record has 0xEE in bytes 7 to 127. A redefinition clears bytes 7 to 86, 80 in all, and
  // leaves 87 to 127 alone. The relative flag goes from 1 to 0 because the new block is absolute,
  // while the colour stays 0x50 and does not become the fixture's 0x10.
  std::string expected = Record('A', 0x50, 6, 7, 9, 8, 0, 0xEE);
  std::fill(expected.begin() + 7, expected.begin() + 87, '\0');
  const std::string bytes = file();
  ASSERT_EQ(bytes.size(), 3 * 128u);
  EXPECT_EQ(Hex(bytes.substr(0, 128)), Hex(other));
  EXPECT_EQ(Hex(bytes.substr(128, 128)), Hex(expected));
  EXPECT_EQ(Hex(bytes.substr(256)), Hex(Record('C', 0x60, 3, 3, 4, 4)));
  EXPECT_EQ(colour, 0x50);
  EXPECT_EQ(host.rowAttrs(7), Attrs(kCols, 6, 9, "57", "07"));
}

// B is appended with 0x10, A keeps 0x50 in place and hands it to `colour`, and C is then appended
// with 0x50. With the first two writes swapped, B would get 0x50 as well.
TEST_F(RecordStore, ColourCarriesOverToTheNextNewBlock) {
  dir.write("MAIN.GLM", Record('A', 0x50, 1, 1, 5, 1));
  write('B', {1, 2}, {3, 2});  // before any takeover: the start colour
  write('A', {1, 1}, {6, 1});  // takes over A's colour
  write('C', {1, 3}, {3, 3});
  const std::string bytes = file();
  ASSERT_EQ(bytes.size(), 3 * 128u);
  EXPECT_EQ(Hex(bytes.substr(0, 128)), Hex(Record('A', 0x50, 1, 1, 6, 1)));
  EXPECT_EQ(Hex(bytes.substr(128, 128)), Hex(Record('B', 0x10, 1, 2, 3, 2)));
  EXPECT_EQ(Hex(bytes.substr(256)), Hex(Record('C', 0x50, 1, 3, 3, 3)));
}

// The search stops at the first record that is free or belongs to the option. The free one in
// front therefore wins, and A ends up with two records, the older one untouched.
TEST_F(RecordStore, FreeRecordAheadOfTheOwnOneTakesTheNewBlock) {
  const std::string own = Record('A', 0x50, 1, 1, 5, 1, 0, 0x22);
  dir.write("MAIN.GLM", Record(0, 0x60, 7, 7, 8, 8, 1, 0xAB) + own);
  write('A', {2, 3}, {4, 3});
  std::string expected = Record('A', 0x10, 2, 3, 4, 3, 0, 0xAB);
  std::fill(expected.begin() + 7, expected.begin() + 87, '\0');
  std::string bytes = file();
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(Hex(bytes.substr(0, 128)), Hex(expected)) << "the free record's colour is not taken";
  EXPECT_EQ(Hex(bytes.substr(128)), Hex(own));
  EXPECT_EQ(colour, 0x10);

  erase('A');  // frees the first of the two
  bytes = file();
  // Deleting clears the hotkey byte and nothing else. The second record still belongs to A, since
  // one deletion frees one record.
  expected[0] = '\0';
  EXPECT_EQ(Hex(bytes.substr(0, 128)), Hex(expected));
  EXPECT_EQ(Hex(bytes.substr(128)), Hex(own));
}

TEST_F(RecordStore, CornersAreStoredInOrderAndRelativeToTheAnchor) {
  struct Case {
    const char* name;
    ScreenPos start, end;
    bool relative;
    ScreenAnchor anchor;
    int c1, r1, c2, r2;
  };
  // With the anchor at (10, 5), corner (8, 5) becomes -2, 0 and (30, 6) becomes 20, 1. Without the
  // relative flag the anchor is ignored, even when one is passed.
  const Case cases[] = {
      {"absolute", {8, 5}, {30, 6}, false, {}, 8, 5, 30, 6},
      {"absolute backwards", {30, 6}, {8, 5}, false, {}, 8, 5, 30, 6},
      {"absolute anchor unused", {8, 5}, {30, 6}, false, {10, 5}, 8, 5, 30, 6},
      {"relative", {8, 5}, {30, 6}, true, {10, 5}, -2, 0, 20, 1},
      {"relative backwards", {30, 6}, {8, 5}, true, {10, 5}, -2, 0, 20, 1},
      // Signed order: -7 (0xF9) comes before 20 (0x14).
      {"relative across the anchor", {30, 6}, {3, 4}, true, {10, 5}, -7, -1, 20, 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("MAIN.GLM"));
    // Takes away the paint of the case before, which would otherwise count as this one's.
    for (int row = 1; row <= kRows; ++row) host.writeScreen(1, row, std::string(kCols, '.'), 0x07);
    write('A', c.start, c.end, c.relative, c.anchor);
    EXPECT_EQ(Hex(file()), Hex(Record('A', 0x10, c.c1, c.r1, c.c2, c.r2, c.relative ? 1 : 0)))
        << "case " << c.name;
    // The painted cells depend on the two screen corners alone, so a relative and an absolute case
    // with the same corners must look the same.
    const int left = std::min(c.start.col, c.end.col), right = std::max(c.start.col, c.end.col);
    const int top = std::min(c.start.row, c.end.row), bottom = std::max(c.start.row, c.end.row);
    for (int row = 1; row <= kRows; ++row) {
      const bool inside = row >= top && row <= bottom;
      EXPECT_EQ(host.rowAttrs(row), Attrs(kCols, inside ? left : 0, inside ? right : 0, "17", "07"))
          << "case " << c.name << " row " << row;
    }
  }
}

// A step moves the high four bits by one, wrapping at 16, and sets the low four to 0. So 0x1E goes
// down to 0x00 and 0x00 goes down to 0xF0. The 0x5A filler shows that no byte but the colour
// changes.
TEST_F(RecordStore, ColourStepsWrapTheBackgroundAndClearTheForeground) {
  struct Case {
    uint8_t before;
    ColourStep step;
    uint8_t after;
  };
  const Case cases[] = {
      {0x1E, ColourStep::Down, 0x00},
      {0x00, ColourStep::Down, 0xF0},
      {0xF0, ColourStep::Up, 0x00},
      {0x70, ColourStep::Up, 0x80},
  };
  for (const Case& c : cases) {
    const std::string other = Record('B', 0x30, 1, 1, 2, 2);
    dir.write("MAIN.GLM", other + Record('A', c.before, 4, 2, 6, 3, 0, 0x5A));
    step('A', c.step);
    std::string expected = Record('A', c.after, 4, 2, 6, 3, 0, 0x5A);
    // int{} makes the message print a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(Hex(file()), Hex(other + expected)) << "case " << int{c.before};
    char attr[3];
    // The stored foreground is 0 but the dots keep their own 7, so 0xF0 in the file shows as F7 on
    // screen. Two digits and the closing null fill the three bytes.
    std::snprintf(attr, sizeof attr, "%02X", c.after | 0x07);
    EXPECT_EQ(host.rowAttrs(2), Attrs(kCols, 4, 6, attr, "07")) << "case " << int{c.before};
    EXPECT_EQ(colour, 0x10) << "the colour for new blocks stays";
  }
}

TEST_F(RecordStore, RelativeRecordIsRepaintedAtItsOptionsText) {
  host.writeScreen(10, 5, "Files", 0x07);
  // A stands second, so the text has to be looked up by the record's hotkey. With Files at (10,
  // 5), the offsets -2, 0 and 20, 1 give columns 8 to 30 of rows 5 and 6.
  items = {Item('X', "Mail"), Item('A', "Files")};
  dir.write("MAIN.GLM", Record('A', 0x10, -2, 0, 20, 1, 1));
  step('A', ColourStep::Up);
  EXPECT_EQ(Hex(file()), Hex(Record('A', 0x20, -2, 0, 20, 1, 1)));
  EXPECT_EQ(host.rowAttrs(4), Attrs(kCols, 0, 0, "27", "07"));
  EXPECT_EQ(host.rowAttrs(5), Attrs(kCols, 8, 30, "27", "07"));
  EXPECT_EQ(host.rowAttrs(6), Attrs(kCols, 8, 30, "27", "07"));

  // Text not on screen: the stored corners are taken as screen positions.
  host.writeScreen(10, 5, ".....", 0x07);
  dir.write("MAIN.GLM", Record('A', 0x10, 2, 1, 4, 1, 1));
  erase('A');
  // The freed record keeps its relative flag and corners; the hotkey alone goes to 0.
  EXPECT_EQ(Hex(file()), Hex(Record(0, 0x10, 2, 1, 4, 1, 1)));
  EXPECT_EQ(host.rowAttrs(1), Attrs(kCols, 2, 4, "07", "07"));
}

// Two records before and two after: the new block goes into the freed slot, and the file does not
// grow.
TEST_F(RecordStore, DeleteThenDefineReusesTheFreedRecord) {
  const std::string b = Record('B', 0x30, 1, 1, 2, 2);
  const std::string a = Record('A', 0x4E, 3, 2, 6, 2, 0, 0x77);
  host.writeScreen(3, 2, "xyzw", 0x4E);
  dir.write("MAIN.GLM", b + a);
  erase('A');
  std::string freed = a;
  freed[0] = '\0';
  EXPECT_EQ(Hex(file()), Hex(b + freed));
  EXPECT_EQ(host.rowAttrs(2), Attrs(kCols, 3, 6, "0E", "07")) << "black background, own foreground";
  EXPECT_EQ(host.rowText(2).substr(2, 4), "xyzw");

  write('A', {3, 2}, {7, 3});
  const std::string bytes = file();
  ASSERT_EQ(bytes.size(), 256u);
  // The reused record takes the fixture's 0x10 and not the 0x4E still stored in it, as the colour
  // of a free record does not count. Its bytes from 87 on stay 0x77.
  std::string expected = Record('A', 0x10, 3, 2, 7, 3, 0, 0x77);
  std::fill(expected.begin() + 7, expected.begin() + 87, '\0');
  EXPECT_EQ(Hex(bytes.substr(128)), Hex(expected));
  EXPECT_EQ(Hex(bytes.substr(0, 128)), Hex(b));
}

TEST_F(RecordStore, ChangesWithoutAFileOrRecordLeaveEverythingElseAlone) {
  const std::pair<const char*, std::function<void(uint8_t)>> ops[] = {
      {"F9", [this](uint8_t k) { step(k, ColourStep::Down); }},
      {"F10", [this](uint8_t k) { step(k, ColourStep::Up); }},
      {"Del", [this](uint8_t k) { erase(k); }},
  };
  for (const auto& [name, op] : ops) {
    std::filesystem::remove(dir.file("MAIN.GLM"));
    // Drops the calls made so far, so that whatever the log holds below comes from the operation.
    host.log.clear();
    op('A');
    EXPECT_TRUE(fileExists()) << "case " << name << ": an empty file is left";
    EXPECT_EQ(file().size(), 0u) << "case " << name;
    EXPECT_TRUE(host.log.calls().empty()) << "case " << name;

    // A file without a record of that option: nothing changes, nothing is painted.
    const std::string records = Record('B', 0x30, 1, 1, 2, 2) + Record(0, 0x40, 3, 3, 4, 4);
    // The second record is free, and for a colour step or a deletion that is no match. A free
    // record may take a new block, but it belongs to no option.
    dir.write("MAIN.GLM", records);
    op('A');
    EXPECT_EQ(Hex(file()), Hex(records)) << "case " << name;
    EXPECT_TRUE(host.log.calls().empty()) << "case " << name;
  }
}

// Whatever keeps the file from being opened, writing, recolouring and deleting must all end
// without effect: nothing stored, nothing painted, and `colour` still at 0x10.
TEST_F(RecordStore, HighlightFileThatCannotBeOpenedIsLeftAlone) {
  struct Case {
    const char* name;
    std::string directory;
    bool needsPermissions;  // root opens files whatever their mode
  };
  test::TempDir readOnly;
  chmod(readOnly.path().c_str(), 0555);
  test::TempDir withFile;
  // Written before the mode becomes 0444, because a user other than root could not write it
  // afterwards.
  withFile.write("MAIN.GLM", Record('A', 0x50, 1, 1, 2, 2));
  chmod(withFile.file("MAIN.GLM").c_str(), 0444);
  test::TempDir withDirectory;
  std::filesystem::create_directory(withDirectory.file("MAIN.GLM"));
  // The /proc case is not skipped for root, as that file system refuses new files to root too.
  const Case cases[] = {
      {"no such directory", dir.path() + "/missing/", false},
      {"a directory of that name", withDirectory.path() + "/", false},
      {"a directory nobody may write", "/proc/", false},
      {"read-only directory", readOnly.path() + "/", true},
      {"read-only file", withFile.path() + "/", true},
  };
  for (const Case& c : cases) {
    if (c.needsPermissions && geteuid() == 0) continue;
    host.setMenuDirectory(c.directory);
    host.log.clear();
    EXPECT_FALSE(lightbar::OpenHighlightFile().file) << "case " << c.name;
    write('A', {1, 1}, {3, 1});
    step('A', ColourStep::Down);
    step('A', ColourStep::Up);
    erase('A');
    EXPECT_EQ(colour, 0x10) << "case " << c.name;
    EXPECT_TRUE(host.log.calls().empty()) << "case " << c.name << ": nothing painted";
  }
  // The failed attempts must not have created the missing directory, nor put anything into the
  // others.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  EXPECT_TRUE(std::filesystem::is_empty(withDirectory.file("MAIN.GLM")));
  EXPECT_TRUE(std::filesystem::is_empty(readOnly.path()));
  EXPECT_EQ(Hex(withFile.read("MAIN.GLM")), Hex(Record('A', 0x50, 1, 1, 2, 2)));
}

// Regression: a record added to a file that ends in a partial record must start at a record
// boundary, or the loader reads it back split over two records.
TEST_F(RecordStore, NewRecordInAnOddSizedFileLandsOnARecordBoundary) {
  struct Case {
    const char* name;
    std::string records;
  };
  const Case cases[] = {
      {"two records and 44 bytes", Record('B', 0x30, 1, 1, 2, 2) + Record('C', 0x60, 3, 3, 4, 4)},
      {"50 bytes only", ""},
  };
  for (const Case& c : cases) {
    // The tail is 44 bytes behind two records, which makes a file of 300 bytes, or 50 bytes on its
    // own. Its first byte is A's hotkey, so a search that accepted a short record would take it
    // for A's.
    const std::string tail = "A" + std::string(c.records.empty() ? 49 : 43, '\x5A');
    dir.write("MAIN.GLM", c.records + tail);
    // The partial tail begins with A's hotkey, yet it is no record: A has none to change.
    step('A', ColourStep::Up);
    erase('A');
    EXPECT_EQ(Hex(file()), Hex(c.records + tail)) << "case " << c.name;

    write('A', {2, 2}, {5, 3});
    const std::string bytes = file();
    // The new record starts where the tail did and overwrites it. The 300-byte file gets it at
    // offset 256 and ends at 384; the 50-byte file gets it at 0 and ends at 128.
    ASSERT_EQ(bytes.size(), c.records.size() + 128) << "case " << c.name;
    EXPECT_EQ(Hex(bytes.substr(0, c.records.size())), Hex(c.records)) << "case " << c.name;
    EXPECT_EQ(Hex(bytes.substr(c.records.size())), Hex(Record('A', 0x10, 2, 2, 5, 3)))
        << "case " << c.name;

    // From now on the record is found and changed in place.
    step('A', ColourStep::Up);
    EXPECT_EQ(Hex(file().substr(c.records.size())), Hex(Record('A', 0x20, 2, 2, 5, 3)))
        << "case " << c.name;
  }
}

}  // namespace
