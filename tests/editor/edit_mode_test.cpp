/*
 * Drives the on-screen block editor one key at a time against a fake host and checks the screen,
 * the call state, the hooks and the highlight file. A test builds an Editor, calls EnterEditMode
 * and then feeds keys to HandleEditKey through key(), so no input loop runs. Host, menu directory
 * and call state live in that one object, and the case tables build a fresh one per case.
 * Attribute strings hold two hex digits per cell, so column c starts at offset 2 * (c - 1).
 */
#include "module/editor/edit_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor/editor_support.h"
#include "module/input/hooks.h"
#include "module/input/keys.h"
#include "module/screen/blocks.h"
#include "support/fake_host.h"
#include "support/run_program.h"

namespace {

namespace key = lightbar::key;
using editor_test::Attrs;
using editor_test::Hex;
using editor_test::Item;
using editor_test::Record;
using lightbar::HighlightRecord;

// The four texts are 80 cells long. Counted from 0, cell 25 holds the hotkey and cells 27 to 29
// hold REL or ABS, and the tests patch or read those places by number.
const std::string kText1A =
    " EDIT MODE: Menu option (A:REL)  Select menu option with PageUp and PageDown    ";
const std::string kText2A =
    " EDIT MODE: Menu option (A:REL)  Cursor keys, SPACE-Block Start/End, DEL-Delete ";
const std::string kText3A =
    " EDIT MODE: Menu option (A:REL)  Change highlight colour F9/F10. (If defined)   ";
const std::string kText4A =
    " EDIT MODE: Menu option (A:REL)  Press ESCAPE to return to normal mode.         ";
const std::string kHostStatus = "Host status line";

// A call in the lightbar loop with three options: A and B stand on screen, C's text begins
// with ';' and has no anchor.
class Editor {
 public:
  // Fills the screen with dots first, so that a cell wrongly cleared or left behind shows up in a
  // comparison, then puts two option texts at column 5 and the host's status line on the last row.
  // The items stay three whatever `hotkeys` holds: "B" leaves one option to page through and ""
  // leaves none. The log is cleared last to keep the setup's own calls out of what a test reads.
  explicit Editor(int cols = 80, int rows = 25, std::string hotkeys = "ABC") : host(cols, rows) {
    host.setMenuDirectory(dir.path() + "/");
    for (int row = 1; row <= rows; ++row)
      host.writeScreen(1, row, std::string(static_cast<size_t>(cols), '.'));
    host.writeScreen(5, 2, "Files", 0x0E);
    host.writeScreen(5, 3, "Mail", 0x0E);
    host.writeScreen(1, rows, kHostStatus, 0x1F);
    lightbar::InitCallState(state, 1);
    state.items = {Item('A', "Files"), Item('B', "Mail"), Item('C', ";Quit")};
    state.hotkeyCount = static_cast<uint16_t>(hotkeys.size());
    state.hotkeyList = hotkeys + lightbar::kNormalTail;
    host.machine.screen.setCursor(1, 20);
    host.log.clear();
  }

  // Goes straight to the key handler with no waiting in between. Passing 0 plays the part of a
  // wait that ran out, which brings the next status text.
  void key(uint16_t k) { lightbar::HandleEditKey(state, k); }
  int statusRowNumber() const { return host.machine.screen.rows(); }
  std::string statusRow() const { return host.rowText(statusRowNumber()); }
  lightbar::ScreenPos cursor() const { return state.screen.cursor(); }
  // Searches the fake host's line output as raw bytes. The edit status row is drawn locally and
  // must not turn up there.
  bool lineHas(const std::string& text) const {
    return std::search(host.line.begin(), host.line.end(), text.begin(), text.end()) !=
           host.line.end();
  }

  test::FakeHost host;
  test::TempDir dir;
  lightbar::LightbarState state;
};

// Gives calls.size() when the call is absent, so a test that compares two positions must also
// check that the later one lies below size().
size_t IndexOf(const std::vector<board::HostCall>& calls, const board::HostCall& call) {
  return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// Starts with the lightbar at work, its hook in, capture on and one block lit, so that each thing
// the entry has to undo can be seen to change.
TEST(EditMode, EntryTakesOverTheScreenInItsOrder) {
  Editor e;
  const std::string statusAttrs = e.host.rowAttrs(25);
  e.state.highlightsLoaded = true;
  // The four records are a match for A, a free one with hotkey 0, one with hotkey 0x80 and a match
  // for B. Their fields run hotkey, colour, first column and row, last column and row, relative
  // flag.
  e.state.records = {
      HighlightRecord{'A', 0x30, 5, 2, 9, 2, 0}, HighlightRecord{0, 0x40, 1, 5, 4, 5, 0},
      HighlightRecord{0x80, 0x40, 1, 6, 4, 6, 0}, HighlightRecord{'B', 0x50, 5, 3, 8, 3, 0}};
  e.state.recordCount = 4;
  lightbar::SetNavigationKeyHook(lightbar::HookAction::Install);
  e.state.captureOn = true;
  // The lightbar highlights B.
  e.state.currentOption = 3;
  // The cells must be saved before they are lit. Saved afterwards, the block would hold the 0x60
  // background, and giving it back would leave B lit.
  lightbar::SaveBlock(e.state.screen, e.state.savedBlock, 5, 3, 8, 3);
  lightbar::HighlightBlock(e.state.screen, 5, 3, 8, 3, 0x60);
  e.host.log.clear();

  lightbar::EnterEditMode(e.state);

  const auto& calls = e.host.log.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), (board::HostCall{"editmode", {std::string("on")}}));
  // The log entries say "remove" and "install" without naming the hook, so the installed() checks
  // below settle which one is in. Once editOn is known to lie below size(), navigationOff does
  // too.
  const size_t navigationOff = IndexOf(calls, {"hook", {std::string("remove")}});
  const size_t editOn = IndexOf(calls, {"hook", {std::string("install")}});
  EXPECT_LT(navigationOff, editOn);
  EXPECT_LT(editOn, calls.size());
  EXPECT_EQ(calls.back(), (board::HostCall{"gotoxy", {5, 2}}))
      << "the cursor goes to A's text last";
  EXPECT_FALSE(e.host.hooks.installed(NavigationKeyHook));
  EXPECT_TRUE(e.host.hooks.installed(EditKeyHook));
  EXPECT_FALSE(e.state.captureOn);
  EXPECT_TRUE(e.host.editMode);
  EXPECT_TRUE(e.state.editMode);
  EXPECT_EQ(e.state.hotkeyList, std::string("ABC\r\x1b "));
  EXPECT_EQ(e.state.edit.editOption, 0);
  EXPECT_FALSE(e.state.savedBlock.has_value()) << "the lightbar highlight was taken away";

  // A and B in their colours; the free record and the one with hotkey 0x80 are not painted.
  EXPECT_EQ(e.host.rowAttrs(2), Attrs(80, 5, 9, "3E", "07"));
  // B's record has colour 0x50 and its text was written with 0x0E. Painting sets the background
  // and leaves the foreground, which gives 5E.
  EXPECT_EQ(e.host.rowAttrs(3), Attrs(80, 5, 8, "5E", "07"));
  EXPECT_EQ(e.host.rowAttrs(5), Attrs(80, 0, 0, "", "07"));
  EXPECT_EQ(e.host.rowAttrs(6), Attrs(80, 0, 0, "", "07"));

  EXPECT_EQ(e.statusRow(), kText1A);
  // The range 0 to 0 takes in no column, so all 80 cells are expected to have the outside
  // attribute, 70.
  EXPECT_EQ(e.host.rowAttrs(25), Attrs(80, 0, 0, "", "70"));
  EXPECT_EQ(e.state.edit.statusWait, 5);
  EXPECT_EQ(e.state.edit.nextStatusText, 2);
  EXPECT_EQ(e.cursor(), (lightbar::ScreenPos{5, 2}));
  EXPECT_FALSE(e.lineHas("EDIT MODE"));

  // Esc gives the host its screen back and ends the call with Enter.
  e.key(key::kEsc);
  EXPECT_EQ(e.state.resultKey, 0x0D);
  EXPECT_FALSE(e.state.editMode);
  EXPECT_FALSE(e.host.editMode);
  EXPECT_EQ(e.state.currentOption, -1);
  EXPECT_EQ(e.state.hotkeyList, std::string("ABC\r;\x1b"));
  EXPECT_EQ(e.host.hooks.count(), 0);
  // The host's line is 16 characters long, so the 64 dots after it must come back as well.
  EXPECT_EQ(e.statusRow(), kHostStatus + std::string(80 - kHostStatus.size(), '.'));
  EXPECT_EQ(e.host.rowAttrs(25), statusAttrs);
}

// Five turns from text 1 take in the step from text 4 back to text 1 and one more after it.
// Setting statusWait to 1 first makes its return to 5 visible, as it already stands at 5 after
// entry.
TEST(EditMode, StatusTextsTurnEveryTimeTheWaitRunsOut) {
  Editor e;
  lightbar::EnterEditMode(e.state);
  const std::string expected[] = {kText2A, kText3A, kText4A, kText1A, kText2A};
  for (const std::string& text : expected) {
    e.state.edit.statusWait = 1;
    e.key(0);
    EXPECT_EQ(e.statusRow(), text);
    EXPECT_EQ(e.host.rowAttrs(25), Attrs(80, 0, 0, "", "70"));
    EXPECT_EQ(e.state.edit.statusWait, 5);
  }
  EXPECT_TRUE(e.state.editMode);
  EXPECT_EQ(e.state.resultKey, 0);
  EXPECT_FALSE(e.lineHas("EDIT MODE"));
  EXPECT_FALSE(e.lineHas("Cursor keys"));
}

// `from` is reached by pressing PgDn that many times, so the starting point comes from real paging
// and not from a poked index. C has no anchor, so paging to it leaves the cursor alone: PgUp from
// A stays at (5, 2).
TEST(EditMode, PageKeysStepThroughTheOptionsWithWrap) {
  struct Case {
    const char* name;
    std::string hotkeys;
    int16_t from;
    uint16_t key;
    int16_t to;
    lightbar::ScreenPos cursor;  // at the option's text, or where it was
  };
  const Case cases[] = {
      {"PgDn to B", "ABC", 0, key::kPgDn, 1, {5, 3}},
      {"PgUp from A to C", "ABC", 0, key::kPgUp, 2, {5, 2}},
      {"PgDn from C to A", "ABC", 2, key::kPgDn, 0, {5, 2}},
      {"PgUp from B to A", "ABC", 1, key::kPgUp, 0, {5, 2}},
      {"PgUp, a single option", "B", 0, key::kPgUp, 0, {5, 3}},
      {"PgDn, a single option", "B", 0, key::kPgDn, 0, {5, 3}},
  };
  for (const Case& c : cases) {
    // With "B" as the one hotkey, index 0 must still lead to (5, 3), where Mail stands. The
    // option's text is found through its hotkey, not through its index among the items.
    Editor e(80, 25, c.hotkeys);
    lightbar::EnterEditMode(e.state);
    for (int16_t i = 0; i < c.from; ++i) e.key(key::kPgDn);
    const std::string before = e.statusRow();
    e.key(c.key);
    const char hotkey = c.hotkeys[static_cast<size_t>(c.to)];
    EXPECT_EQ(e.state.edit.editOption, c.to) << "case " << c.name;
    // At this point the row has the new hotkey next to the old mode, such as (C:REL) after paging
    // from A to C, while editRelative already holds the new value. The mode on screen catches up
    // with the next text, which key(0) brings.
    std::string shown = before;
    shown[25] = hotkey;
    EXPECT_EQ(e.statusRow(), shown) << "case " << c.name << ": only the hotkey cell changes";
    EXPECT_EQ(e.cursor(), c.cursor) << "case " << c.name;
    EXPECT_EQ(e.state.edit.editRelative, hotkey != 'C') << "case " << c.name;
    e.key(0);
    EXPECT_EQ(e.statusRow().substr(24, 7),
              std::string("(") + hotkey + (hotkey == 'C' ? ":ABS)" : ":REL)"))
        << "case " << c.name;
    EXPECT_EQ(e.state.resultKey, 0) << "case " << c.name;
  }
}

// Follows one block from its first corner to the stored record. Offset 8 in the attributes is
// column 5, so replacing 2 digits covers that cell and 4 digits cover columns 5 and 6.
TEST(EditMode, MarkingFollowsTheCursorAndSpaceStoresIt) {
  Editor e;
  lightbar::EnterEditMode(e.state);  // cursor on A's text at (5, 2)
  const std::string row2 = e.host.rowAttrs(2);
  const std::string row3 = e.host.rowAttrs(3);
  e.key(key::kSpace);
  EXPECT_TRUE(e.state.markingActive);
  EXPECT_EQ(e.host.rowAttrs(2), std::string(row2).replace(8, 2, "4E"));
  e.key(key::kRight);
  e.key(key::kRight);
  // Going right to column 7 and back to 6 shows that the block can shrink: column 7 must get its
  // own attribute back.
  e.key(key::kLeft);
  EXPECT_EQ(e.cursor(), (lightbar::ScreenPos{6, 2}));
  EXPECT_EQ(e.host.rowAttrs(2), std::string(row2).replace(8, 4, "4E4E"));
  e.key(key::kDown);
  EXPECT_EQ(e.host.rowAttrs(2), std::string(row2).replace(8, 4, "4E4E"));
  EXPECT_EQ(e.host.rowAttrs(3), std::string(row3).replace(8, 4, "4E4E"));
  EXPECT_EQ(e.host.rowText(2).substr(4, 5), "Files");

  // The colour keys and Del change nothing during a marking.
  for (uint16_t k : {key::kF9, key::kF10, key::kDel}) e.key(k);
  // An F9, F10 or Del that reached the record store would leave at least an empty file, so the
  // file's absence shows that they were held back.
  EXPECT_FALSE(std::filesystem::exists(e.dir.file("MAIN.GLM")));
  EXPECT_TRUE(e.state.markingActive);

  e.key(key::kSpace);
  EXPECT_FALSE(e.state.markingActive);
  EXPECT_FALSE(e.state.savedBlock.has_value());
  // The block runs from (5, 2) to (6, 3). Less A's anchor at (5, 2) that is 0, 0 to 1, 1, stored
  // with the relative flag set and the start colour 0x10.
  EXPECT_EQ(Hex(e.dir.read("MAIN.GLM")), Hex(Record('A', 0x10, 0, 0, 1, 1, 1)));
  EXPECT_EQ(e.host.rowAttrs(2), std::string(row2).replace(8, 4, "1E1E"));
  EXPECT_EQ(e.host.rowAttrs(3), std::string(row3).replace(8, 4, "1E1E"));
  EXPECT_FALSE(e.lineHas("EDIT MODE"));
}

// Esc works on two levels: with a marking open it gives the marked cells back and stays in edit
// mode, and the next Esc leaves. resultKey must still be 0 after the first, since a key there ends
// the call.
TEST(EditMode, EscDuringAMarkingEndsOnlyTheMarking) {
  Editor e;
  lightbar::EnterEditMode(e.state);
  const std::string row2 = e.host.rowAttrs(2);
  e.key(key::kSpace);
  e.key(key::kRight);
  e.key(key::kEsc);
  EXPECT_FALSE(e.state.markingActive);
  EXPECT_TRUE(e.state.editMode);
  EXPECT_EQ(e.state.resultKey, 0);
  EXPECT_EQ(e.host.rowAttrs(2), row2);
  e.key(key::kEsc);
  EXPECT_EQ(e.state.resultKey, 0x0D);
  EXPECT_EQ(e.host.hooks.count(), 0);
}

// One key does both jobs: it drops the open marking and still moves on to B.
TEST(EditMode, PageKeyGivesUpTheMarking) {
  Editor e;
  lightbar::EnterEditMode(e.state);
  const std::string row2 = e.host.rowAttrs(2);
  e.key(key::kSpace);
  e.key(key::kRight);
  e.key(key::kPgDn);
  EXPECT_FALSE(e.state.markingActive);
  EXPECT_EQ(e.host.rowAttrs(2), row2);
  EXPECT_EQ(e.state.edit.editOption, 1);
}

// Esc tidies up inside the key handler, but a hotkey is followed by a separate
// LeaveEditModeByHotkey call, and the checks on the screen come after both. The pass with an open
// marking makes sure that its cells are given back and that the half-made block is not stored.
TEST(EditMode, HotkeyEndsTheCallAndGivesTheScreenBack) {
  for (bool marking : {false, true}) {
    Editor e;
    const std::string status = e.statusRow();
    lightbar::EnterEditMode(e.state);
    const std::string row2 = e.host.rowAttrs(2);
    if (marking) {
      e.key(key::kSpace);
      e.key(key::kRight);
    }
    e.key('B');
    EXPECT_EQ(e.state.resultKey, 'B') << "marking " << marking;
    lightbar::LeaveEditModeByHotkey(e.state);
    EXPECT_FALSE(e.state.editMode) << "marking " << marking;
    EXPECT_FALSE(e.state.markingActive) << "marking " << marking;
    EXPECT_FALSE(e.state.savedBlock.has_value()) << "marking " << marking;
    EXPECT_EQ(e.host.rowAttrs(2), row2) << "marking " << marking;
    EXPECT_FALSE(e.host.editMode) << "marking " << marking;
    EXPECT_EQ(e.host.hooks.count(), 0) << "marking " << marking;
    EXPECT_EQ(e.statusRow(), status) << "marking " << marking;
    EXPECT_FALSE(std::filesystem::exists(e.dir.file("MAIN.GLM"))) << "marking " << marking;
  }
}

// Enter stands in edit mode's hotkeyList, yet it must not end the call here, so resultKey has to
// stay 0. The log is cleared after entry, so an empty log means that the key itself caused no
// logged host call.
TEST(EditMode, KeysWithoutAnActionChangeNothing) {
  for (uint16_t k : {key::kEnter, key::kAltF, key::kAltG, key::kHome, key::kF1, key::kIns}) {
    Editor e;
    lightbar::EnterEditMode(e.state);
    const std::string status = e.statusRow();
    e.host.log.clear();
    e.key(k);
    EXPECT_TRUE(e.host.log.calls().empty()) << "key " << std::hex << k;
    EXPECT_TRUE(e.state.editMode) << "key " << std::hex << k;
    EXPECT_EQ(e.state.resultKey, 0) << "key " << std::hex << k;
    EXPECT_EQ(e.statusRow(), status) << "key " << std::hex << k;
  }
}

TEST(EditMode, StatusRowFitsEveryScreenWidth) {
  struct Case {
    int cols;
    std::string shown;  // the status row in edit mode
  };
  // 80 cells of text and 52 blanks make 132. On 140 columns edit mode covers 133 cells, and the 7
  // dots from column 134 on are still the host's.
  const std::string wide = kText1A + std::string(52, ' ');
  const Case cases[] = {
      {40, kText1A.substr(0, 40)},
      {80, kText1A},
      {132, wide},
      // Past the cells that edit mode keeps, the host's row stays as it was.
      {140, wide + " " + std::string(7, '.')},
  };
  for (const Case& c : cases) {
    Editor e(c.cols, 25);
    const std::string text = e.statusRow();
    const std::string attrs = e.host.rowAttrs(25);
    lightbar::EnterEditMode(e.state);
    EXPECT_EQ(e.statusRow(), c.shown) << "case " << c.cols;
    EXPECT_EQ(e.statusRow()[25], 'A') << "case " << c.cols;
    // The first 40 cells are what all the widths share, and they reach far enough to tell text 2
    // from text 1: cells 33 to 38 read Cursor and not Select.
    e.key(0);
    EXPECT_EQ(e.statusRow().substr(0, 40), kText2A.substr(0, 40)) << "case " << c.cols;
    e.key(key::kEsc);
    EXPECT_EQ(e.statusRow(), text) << "case " << c.cols;
    EXPECT_EQ(e.host.rowAttrs(25), attrs) << "case " << c.cols;
  }
}

// With no option to work on, the keys for paging, marking, colour and deletion must not even touch
// the highlight file. With an option present, F9 would leave an empty file; here none may exist.
TEST(EditMode, MenuWithoutOptionsOnlyShowsAndLeaves) {
  Editor e(80, 25, "");
  lightbar::EnterEditMode(e.state);
  EXPECT_TRUE(e.state.editMode);
  EXPECT_EQ(e.state.hotkeyList, std::string("\r\x1b "));
  // The five characters A:REL become a blank hotkey and ABS, as there is no option text to be
  // relative to.
  EXPECT_EQ(e.statusRow(), std::string(kText1A).replace(25, 5, " :ABS"));
  const lightbar::ScreenPos cursor = e.cursor();
  for (uint16_t k :
       {key::kPgUp, key::kPgDn, key::kSpace, key::kF9, key::kF10, key::kDel, key::kSpace}) {
    e.key(k);
    EXPECT_FALSE(e.state.markingActive) << "key " << std::hex << k;
    EXPECT_EQ(e.state.edit.editOption, 0) << "key " << std::hex << k;
    EXPECT_EQ(e.cursor(), cursor) << "key " << std::hex << k;
  }
  EXPECT_FALSE(std::filesystem::exists(e.dir.file("MAIN.GLM")));
  EXPECT_EQ(e.statusRow(), std::string(kText1A).replace(25, 5, " :ABS"));
  e.key(key::kEsc);
  EXPECT_EQ(e.state.resultKey, 0x0D);
  EXPECT_EQ(e.state.hotkeyList, std::string("\r;\x1b"));
}

}  // namespace
