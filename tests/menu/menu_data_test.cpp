/*
 * Checks the loading of a menu from real files in a temporary directory: the header and items of
 * the menu, the items of GLOBAL.PBM behind them, and the highlight records. MenuDirectory ties the
 * directory to a fake host; a test writes its files, calls loadMenu once, and then looks at the
 * returned key list, the header and the load result. Relative highlight records also need text on
 * the fake screen before the load, as they are resolved during it. The last test swaps a file in
 * the middle of a load.
 */
#include "module/menu/menu_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menu/menu_bytes.h"
#include "support/fake_host.h"
#include "support/run_program.h"

namespace {

using lightbar::HotkeyList;
using lightbar::ItemAccess;
using lightbar::MenuItem;
using menu_test::MenuFileBytes;
using menu_test::OpenItem;
using menu_test::RecordBytes;

// Enter, semicolon and Escape end the key list whatever the menu holds, and they are not part of
// hotkeyCount.
const std::string kTail = "\r;\x1b";

// A menu directory with the menu MAIN, and a host that points at it.
struct MenuDirectory {
  test::TempDir dir;
  test::FakeHost host;
  lightbar::MenuHeader header;
  lightbar::MenuLoad load;

  // The loader finds MAIN.PBM and GLOBAL.PBM through these two host values, so they have to be set
  // before loadMenu.
  MenuDirectory() {
    host.setMenuDirectory(dir.path() + "/");
    host.menuName = "MAIN";
  }
  void write(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }
  void makeDirectory(const std::string& name) const {
    std::filesystem::create_directory(dir.file(name));
  }
  // The highlight file is passed as a path, unlike the menu files, which the loader finds through
  // the host. The call fills header and load and returns the key list.
  HotkeyList loadMenu() {
    return lightbar::LoadMenuData(test::FakeHost::Screen(), dir.file("MAIN.GLM"), header, load);
  }
};

// Takes the items as loaded, whether offered or not. A hotkey of 0 becomes a NUL inside the
// string, so expected values need an explicit length.
std::string Hotkeys(const std::vector<MenuItem>& items) {
  std::string keys;
  for (const MenuItem& item : items) keys += static_cast<char>(item.hotkey());
  return keys;
}

// Level 200 is above the level at which the fake host's user starts, so the item is loaded but not
// offered.
MenuItem Barred(uint8_t hotkey, const std::string& text = "") {
  MenuItem item = OpenItem(hotkey, text);
  menu_test::SetAccess16(item, ItemAccess::kMinLevel, 200);
  return item;
}

// An unreadable or empty file simply gives no items, and bytes that do not make up a whole item
// are dropped: three items and 100 bytes count as three. No GLOBAL.PBM is written, so the hotkeys
// come from the menu alone.
TEST(LoadMenuData, CountsWholeItemsAfterTheHeader) {
  struct Case {
    const char* name;
    std::optional<std::string> menu;  // none: no file; "/": a directory
    std::string hotkeys;
  };
  const std::vector<MenuItem> three = {OpenItem('A'), OpenItem('B'), OpenItem('C')};
  const Case cases[] = {
      {"no file", std::nullopt, ""},
      {"a directory", "/", ""},
      {"empty file", "", ""},
      {"header only", MenuFileBytes("", {}), ""},
      {"header and a part", MenuFileBytes("", {}, 513), ""},
      {"one item", MenuFileBytes("", {OpenItem('A')}), "A"},
      {"three items and 100 bytes", MenuFileBytes("", three, 100), "ABC"},
  };
  for (const Case& c : cases) {
    MenuDirectory menus;
    // An empty optional does not equal "/", so a case without a file falls through both branches
    // and writes nothing.
    if (c.menu == "/") {
      menus.makeDirectory("MAIN.PBM");
    } else if (c.menu) {
      menus.write("MAIN.PBM", *c.menu);
    }
    const HotkeyList list = menus.loadMenu();
    EXPECT_EQ(Hotkeys(menus.load.items), c.hotkeys) << "case " << c.name;
    EXPECT_EQ(list, c.hotkeys + kTail) << "case " << c.name;
    EXPECT_EQ(menus.load.hotkeyCount, c.hotkeys.size()) << "case " << c.name;
  }
}

// A hotkey is listed if its item is accessible and the key is 0x20 or above, so a space and 0x80
// count while 0x1F and 0 do not. The 'A' of both files is listed twice; four keys from the menu
// and two from the global file make 6.
TEST(LoadMenuData, ListsTheOfferedHotkeysInItemOrder) {
  MenuDirectory menus;
  menus.write("MAIN.PBM",
              MenuFileBytes("Choose", {OpenItem('A'), OpenItem(0x1F), OpenItem(0xE1), OpenItem(' '),
                                       Barred('B'), OpenItem(0), OpenItem(0x80)}));
  menus.write("GLOBAL.PBM", MenuFileBytes("Global", {OpenItem('A'), Barred('X'), OpenItem('G')}));
  const HotkeyList list = menus.loadMenu();
  // The length is given because of the NUL in the middle. The literal is split because the 'A'
  // after \x80 would otherwise be read as another hex digit.
  EXPECT_EQ(Hotkeys(menus.load.items), std::string("A\x1F\xE1 B\0\x80"
                                                   "AXG",
                                                   10));
  EXPECT_EQ(list,
            "A\xE1 \x80"
            "AG" +
                kTail);
  EXPECT_EQ(menus.load.hotkeyCount, 6);
  // The global file has a header too, but the prompt has to come from the menu's own.
  EXPECT_EQ(menus.header.prompt(), "Choose");
  EXPECT_EQ(menus.header.promptColour(), 0x07);
  EXPECT_EQ(menus.header.promptHighlightColour(), 0x0F);
}

// The item with hotkey 0x0D is left out for being below 0x20; the Enter in the list comes from the
// tail. Items that are not offered still count among the loaded ones.
TEST(LoadMenuData, NothingOfferedLeavesOnlyTheTail) {
  MenuDirectory menus;
  menus.write("MAIN.PBM", MenuFileBytes("", {Barred('A'), OpenItem(0x0D)}));
  menus.write("GLOBAL.PBM", MenuFileBytes("", {Barred('G')}));
  EXPECT_EQ(menus.loadMenu(), kTail);
  EXPECT_EQ(menus.load.hotkeyCount, 0);
  EXPECT_EQ(menus.load.items.size(), 3u);
}

TEST(LoadMenuData, MissingMenuFileGivesAnEmptyHeaderAndOnlyGlobalItems) {
  MenuDirectory menus;
  menus.write("GLOBAL.PBM", MenuFileBytes("Global prompt", {OpenItem('G')}));
  // Fills the header with rubbish first, to show that the loader resets it instead of leaving the
  // old contents when the file is missing.
  menus.header.bytes.fill('Z');
  EXPECT_EQ(menus.loadMenu(), "G" + kTail);
  EXPECT_EQ(menus.header.bytes, lightbar::MenuHeader{}.bytes);
  EXPECT_FALSE(menus.load.highlightsLoaded);
  EXPECT_EQ(menus.load.recordCount, 0);
  EXPECT_TRUE(menus.load.records.empty());
}

// An empty highlight file still counts as loaded, with no records, which sets it apart from a
// missing one.
TEST(LoadMenuData, ReadsTheHighlightFileWhole) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file; "/": a directory
    bool loaded;
    std::string hotkeys;
  };
  // A record has 128 bytes, so 200 bytes hold one record and a part, and two records with 44 more
  // bytes make the 300 of the last case.
  std::string records = RecordBytes('A', 1, 2, 3, 4) + RecordBytes('B', -1, 5, 70, 25, 0, 0x40);
  const Case cases[] = {
      {"no file", std::nullopt, false, ""},
      {"a directory", "/", false, ""},
      {"empty file", "", true, ""},
      {"one record and a part", records.substr(0, 200), true, "A"},
      {"300 bytes", records + std::string(44, '\x7F'), true, "AB"},
  };
  for (const Case& c : cases) {
    MenuDirectory menus;
    if (c.file == "/") {
      menus.makeDirectory("MAIN.GLM");
    } else if (c.file) {
      menus.write("MAIN.GLM", *c.file);
    }
    menus.loadMenu();
    EXPECT_EQ(menus.load.highlightsLoaded, c.loaded) << "case " << c.name;
    EXPECT_EQ(menus.load.recordCount, static_cast<int16_t>(c.hotkeys.size())) << "case " << c.name;
    std::string hotkeys;
    for (const auto& r : menus.load.records) hotkeys += static_cast<char>(r.hotkey);
    EXPECT_EQ(hotkeys, c.hotkeys) << "case " << c.name;
  }
  MenuDirectory menus;
  menus.write("MAIN.GLM", records + std::string(44, '\x7F'));
  menus.loadMenu();
  ASSERT_EQ(menus.load.records.size(), 2u);
  const auto& b = menus.load.records[1];
  EXPECT_EQ(b.colour, 0x40);
  // The stored byte 0xFF has to come back as -1, since coordinates are signed 8-bit numbers.
  EXPECT_EQ(b.col1, -1);
  EXPECT_EQ(b.row1, 5);
  EXPECT_EQ(b.col2, 70);
  EXPECT_EQ(b.row2, 25);
  EXPECT_EQ(b.relative, 0);
}

// Regression: a highlight file of 65,536 bytes or more overflowed the 16-bit record count.
TEST(LoadMenuData, ReadsAtMost511HighlightRecords) {
  // 512 records of 128 bytes are exactly 65,536 bytes. The counts lie on both sides of that limit
  // and well beyond it, and each has to give the same 511 records.
  for (size_t count : {511u, 512u, 600u, 1024u}) {
    MenuDirectory menus;
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
      bytes += RecordBytes(static_cast<uint8_t>(0x20 + i % 90), 1, 1, 2, 2);
    menus.write("MAIN.GLM", bytes);
    menus.loadMenu();
    EXPECT_EQ(menus.load.recordCount, 511) << "case " << count << " records";
    ASSERT_EQ(menus.load.records.size(), 511u) << "case " << count << " records";
    // The last record kept is the 511th of the file: 510 % 90 = 60, so its hotkey is 0x20 + 60 =
    // 0x5C.
    EXPECT_EQ(menus.load.records[510].hotkey, 0x20 + 510 % 90) << "case " << count << " records";
  }
}

// A relative record holds offsets that are added to the anchor of its item's text. "Files" stands
// at column 10, row 5, so the offsets -2, 0, 20, -1 become 8, 5, 30, 4. Sums wrap to signed 8
// bits: 120 + 40 = 160 is stored as -96. Without a matching item or a text on screen the numbers
// stay as they were, yet the relative mark is still cleared.
TEST(LoadMenuData, ResolvesRelativeRecordsAgainstTheFirstItemWithTheHotkey) {
  MenuDirectory menus;
  menus.write("MAIN.PBM", MenuFileBytes("", {OpenItem('A', "Files;"), OpenItem('B', "Bulletins"),
                                             OpenItem('C', "Nowhere"), OpenItem(0x1F, "Low"),
                                             Barred('D', "Doors")}));
  // A second item with hotkey 'A', whose text is also on screen, at column 30, row 12. The menu's
  // own item comes first and has to win.
  menus.write("GLOBAL.PBM", MenuFileBytes("", {OpenItem('A', "Global")}));
  menus.host.writeScreen(10, 5, "Files");
  menus.host.writeScreen(40, 5, "Bulletins");
  menus.host.writeScreen(30, 12, "Global");
  menus.host.writeScreen(1, 20, "Low");
  menus.host.writeScreen(60, 8, "Doors");
  struct Case {
    const char* name;
    uint8_t hotkey;
    int col1, row1, col2, row2;
    uint8_t relative;
    int8_t wantCol1, wantRow1, wantCol2, wantRow2;
  };
  const Case cases[] = {
      {"menu's own item, negative offsets", 'A', -2, 0, 20, -1, 1, 8, 5, 30, 4},
      {"same line, other option", 'B', 0, 0, 8, 0, 1, 40, 5, 48, 5},
      {"8-bit additions", 'B', 120, 127, 0, 0, 1, -96, -124, 40, 5},
      {"no item with the hotkey", 'Z', 3, 4, 5, 6, 1, 3, 4, 5, 6},
      {"text not on screen", 'C', 3, 4, 5, 6, 1, 3, 4, 5, 6},
      {"absolute record", 'A', 1, 2, 3, 4, 0, 1, 2, 3, 4},
      {"hotkey below 0x20", 0x1F, 0, 0, 2, 0, 1, 1, 20, 3, 20},
      {"option not offered", 'D', 0, 0, 4, 0, 2, 60, 8, 64, 8},
  };
  std::string file;
  for (const Case& c : cases)
    file += RecordBytes(c.hotkey, c.col1, c.row1, c.col2, c.row2, c.relative);
  menus.write("MAIN.GLM", file);
  menus.loadMenu();
  ASSERT_EQ(menus.load.records.size(), std::size(cases));
  // Records keep the order of the file, so index i belongs to case i.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto& r = menus.load.records[i];
    EXPECT_EQ(r.hotkey, c.hotkey) << "case " << c.name;
    EXPECT_EQ(r.relative, 0) << "case " << c.name;
    EXPECT_EQ(r.col1, c.wantCol1) << "case " << c.name;
    EXPECT_EQ(r.row1, c.wantRow1) << "case " << c.name;
    EXPECT_EQ(r.col2, c.wantCol2) << "case " << c.name;
    EXPECT_EQ(r.row2, c.wantRow2) << "case " << c.name;
  }
  EXPECT_EQ(menus.dir.read("MAIN.GLM"), file);  // the file keeps the relative form
}

// Regression: an item text that fills its field was read on into the hotkey after it.
TEST(LoadMenuData, AnchorsToAnItemTextOnlyWithinItsField) {
  MenuDirectory menus;
  MenuItem item = OpenItem('Q');
  // Leaves no terminator in the field, so the field's size is the one thing that ends the text.
  std::fill_n(item.bytes.begin() + MenuItem::kText, MenuItem::kTextSize, 'x');
  menus.write("MAIN.PBM", MenuFileBytes("", {item}));
  menus.write("MAIN.GLM", RecordBytes('Q', 0, 0, 1, 1, 1));
  for (int row = 1; row <= 5; ++row) menus.host.writeScreen(1, row, std::string(80, 'x'));
  // Gives a text read on into the hotkey a place to match as well, but one that ends at this Q.
  // The x's alone match from the first cell, hence column 1, row 1.
  menus.host.writeScreen(1, 6, "Q");
  menus.loadMenu();
  ASSERT_EQ(menus.load.records.size(), 1u);
  EXPECT_EQ(menus.load.records[0].col1, 1);
  EXPECT_EQ(menus.load.records[0].row1, 1);
}

// Runs while the loader asks for the menu name, after it has sized GLOBAL.PBM.
std::function<void()> gWhileAskingMenuName;

// Regression: a menu file that changed size after it was sized was read past its part of the items.
TEST(LoadMenuData, ReadsOnlyWhatTheSizeGaveWhenTheFileChanges) {
  // The number of global items is fixed when the file is sized, here two, so with M there are
  // three slots in each case. Added items are ignored, and a slot that can no longer be filled has
  // hotkey 0, which keeps it out of the key list.
  struct Case {
    const char* name;
    std::function<void(const MenuDirectory&)> change;
    std::string hotkeys;
    std::string listed;
  };
  const Case cases[] = {
      {"grows",
       [](const MenuDirectory& m) {
         m.write("GLOBAL.PBM",
                 MenuFileBytes("", {OpenItem('G'), OpenItem('H'), OpenItem('I'), OpenItem('J')}));
       },
       std::string("MGH"), "MGH"},
      {"shrinks",
       [](const MenuDirectory& m) {
         // One whole item and 10 bytes: G is read, and the second global slot stays without a
         // hotkey.
         m.write("GLOBAL.PBM", MenuFileBytes("", {OpenItem('G')}, 10));
       },
       std::string("MG\0", 3), "MG"},
      {"becomes a directory",
       [](const MenuDirectory& m) {
         // The file has to go first, as a directory cannot be created under a name that is taken.
         std::filesystem::remove(m.dir.file("GLOBAL.PBM"));
         m.makeDirectory("GLOBAL.PBM");
       },
       std::string("M\0\0", 3), "M"},
  };
  for (const Case& c : cases) {
    MenuDirectory menus;
    menus.write("MAIN.PBM", MenuFileBytes("", {OpenItem('M')}));
    menus.write("GLOBAL.PBM", MenuFileBytes("", {OpenItem('G'), OpenItem('H')}));
    // Holds references to this round's case and directory, so it must not run after the round
    // ends.
    gWhileAskingMenuName = [&] { c.change(menus); };
    lightbar::HostTable().set<lightbar::HostSlot::CurrentMenuName>([]() -> const char* {
      // Empties the global before running the change, so the file is altered once even if the
      // loader asks for the name again.
      if (gWhileAskingMenuName) std::exchange(gWhileAskingMenuName, nullptr)();
      return test::FakeHost::Current().menuName.c_str();
    });
    EXPECT_EQ(menus.loadMenu(), c.listed + kTail) << "case " << c.name;
    EXPECT_EQ(Hotkeys(menus.load.items), c.hotkeys) << "case " << c.name;
  }
}

}  // namespace
