/*
 * Plays whole calls of RunLightbar against a fake host and checks how they end and what they leave
 * behind. Loop draws a small menu, fills the call state as start-up would and owns the key script;
 * run then gives the character left in the keyboard buffer, or nothing if the script ran dry while
 * the loop was still waiting. The tests read the result together with the state, the screen
 * attributes, the installed hooks and the host log. Most are tables that build a fresh Loop for
 * each case, because a call uses up its state.
 */
#include "module/lightbar/lightbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "lightbar/key_script.h"
#include "module/input/hooks.h"
#include "module/input/keys.h"
#include "module/input/multitasker.h"
#include "support/fake_host.h"

namespace {

using lbtest::Stroke;
using lightbar::HighlightRecord;
namespace key = lightbar::key;

// Both corners are inclusive and count from 1: columns 3 to 10 cover the 8 cells of "A) Alpha".
HighlightRecord Record(uint8_t hotkey, uint8_t colour, int col1, int row1, int col2, int row2) {
  HighlightRecord r;
  r.hotkey = hotkey;
  r.colour = colour;
  r.col1 = static_cast<int8_t>(col1);
  r.row1 = static_cast<int8_t>(row1);
  r.col2 = static_cast<int8_t>(col2);
  r.row2 = static_cast<int8_t>(row2);
  return r;
}

// A menu on screen with options A to F and Space; records for A, B (twice), C, E, F and a free
// one; D and Space have none.
//   row 2:  "A) Alpha" at column 3     "C) Gamma" at column 30    "E) Echo" at column 55
//   row 4:  "B) Beta"  at column 3     "B) Beta"  at column 30
//   row 6:  "F) Foxtrot" at column 3
struct Menu {
  bool highlights = true;  // the highlight file exists
  // Sets the line speed, and together with highlights decides whether the navigation hook is on
  // when the call begins.
  bool localCaller = true;
};

// One call with its host, state and script. It is meant for a single run, since the end of a call
// empties the records and the hotkey list.
class Loop {
 public:
  explicit Loop(std::vector<Stroke> strokes, Menu menu = {}) : keys(host, std::move(strokes)) {
    // Speed 0 stands for a caller at the local keyboard.
    host.speed = menu.localCaller ? 0 : 38400;
    host.writeScreen(3, 2, "A) Alpha", 0x07);
    // Yellow on blue, unlike the other options, so a test can tell whether highlighting and
    // restoring keep a cell's own colours.
    host.writeScreen(30, 2, "C) Gamma", 0x1E);
    host.writeScreen(3, 4, "B) Beta", 0x07);
    host.writeScreen(30, 4, "B) Beta", 0x07);
    host.writeScreen(55, 2, "E) Echo", 0x07);
    host.writeScreen(3, 6, "F) Foxtrot", 0x07);
    host.machine.screen.setCursor(1, 24);
    lbtest::NameHooksInLog();
    // As start-up leaves the call.
    lightbar::InitCallState(state, 1);
    state.hotkeyList = std::string("ABCDEF ") + lightbar::kNormalTail;
    // Counts the letters A to F and the space; the tail appended to the list is not included.
    state.hotkeyCount = 7;
    state.highlightsLoaded = menu.highlights;
    if (menu.highlights) {
      // The order gives the indexes that currentOption is checked against: A is 0, the first B 1,
      // C 2, the second B 3, the free record 4, E 5 and F 6.
      state.records = {Record('A', 0x10, 3, 2, 10, 2),  Record('B', 0x20, 3, 4, 9, 4),
                       Record('C', 0x30, 30, 2, 37, 2), Record('B', 0x40, 30, 4, 36, 4),
                       Record(0, 0x50, 50, 10, 55, 10), Record('E', 0x60, 55, 2, 61, 2),
                       Record('F', 0x70, 3, 6, 12, 6)};
      state.recordCount = static_cast<int16_t>(state.records.size());
    }
    // Multitasker and hook data live outside this object and would otherwise carry over from the
    // case before.
    lightbar::ResetMultitasker();
    lightbar::DetectMultitasker();
    lightbar::Hooks().hookKeyPending = 0;
    lightbar::InstallCommandKeyHook();
    // The navigation hook and captureOn have to agree: the flag tells the call whether there is a
    // hook to take out again.
    if (menu.highlights && menu.localCaller) {
      lightbar::SetNavigationKeyHook(lightbar::HookAction::Install);
      state.captureOn = true;
    }
    // Drops what the set-up logged, so the log starts with the call itself.
    host.log.clear();
  }

  // Runs the loop; the result character, or nothing when the keys ran out first.
  std::optional<uint8_t> run(std::vector<std::string> args = {}) {
    // The first entry is the program's own path, as in any argv; the preselection argument comes
    // second. The pointers borrow from args, which outlives the call.
    std::vector<const char*> argv = {"C:\\PEX\\LIGHTBAR.PEX"};
    for (const auto& a : args) argv.push_back(a.c_str());
    // Any argument sets this, even an empty one.
    state.preselectPending = argv.size() > 1;
    // The exception leaves RunLightbar in the middle of its loop, so the state still shows the
    // highlight as the last key left it, and the clean-up at the end of the call has not run.
    try {
      lightbar::RunLightbar(state, static_cast<int>(argv.size()), argv.data());
    } catch (const test::OutOfKeys&) {
      return std::nullopt;
    }
    // The call hands over its result by stuffing one key into the keyboard buffer, so the
    // character is read from there.
    const auto stored = host.machine.keyboard.contents();
    EXPECT_EQ(stored.size(), 1u);
    // The expectation above does not stop the test, and back() on an empty buffer is undefined.
    if (stored.empty()) return 0;
    EXPECT_EQ(stored.back().scanCode, 0);
    return stored.back().character;
  }

  // Attributes of `width` cells from (col, row), two hex digits each.
  std::string attrs(int col, int row, int width) const {
    // Two digits per cell and columns from 1: column 3 begins at digit 4, and 8 cells take 16
    // digits.
    return host.rowAttrs(row).substr(static_cast<size_t>(col - 1) * 2,
                                     static_cast<size_t>(width) * 2);
  }

  // Must be declared before keys, whose constructor takes a reference to it and sets its
  // callbacks.
  test::FakeHost host;
  lightbar::LightbarState state;
  lbtest::KeyScript keys;
};

// Builds the attribute string expected for a run of equal cells: "07" and 8 give 16 digits.
std::string Repeat(const std::string& hex, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += hex;
  return out;
}

// The first cursor key always lands on A, so later ones start from column 3, row 2. Up then finds
// nothing above and wraps: B is 2 rows below and F 4 rows below in the same column, and the
// farther one, F, wins.
TEST(RunLightbar, NormalModeKeys) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    uint8_t result;
  } cases[] = {
      {"Enter with nothing highlighted", {key::kEnter}, 0x0D},
      {"Down highlights the first usable record, Enter takes its hotkey",
       {key::kDown, key::kEnter},
       'A'},
      {"Down, Down", {key::kDown, key::kDown, key::kEnter}, 'B'},
      {"Down, Right", {key::kDown, key::kRight, key::kEnter}, 'C'},
      {"Up from the top wraps to the farthest below in line",
       {key::kDown, key::kUp, key::kEnter},
       'F'},
      {"Left from the left edge wraps to the far right",
       {key::kDown, key::kLeft, key::kEnter},
       'E'},
      {"Esc takes the highlight away", {key::kDown, key::kEsc, key::kEnter}, 0x0D},
      {"Esc, then a cursor key starts from the first record again",
       {key::kDown, key::kDown, key::kEsc, key::kRight, key::kEnter},
       'A'},
      {"a lower-case hotkey gives the upper-case letter", {key::kDown, 'c'}, 'C'},
      {"a hotkey ends the call wherever the highlight is", {key::kDown, key::kRight, 'D'}, 'D'},
      {"a letter that is no hotkey is dropped", {key::kDown, 'x', 'z', key::kEnter}, 'A'},
      {"a space hotkey ends the call", {key::kDown, ' '}, ' '},
      {"';' ends the call", {key::kDown, ';'}, ';'},
      {"F9 and F10 do nothing in normal mode", {key::kDown, key::kF9, key::kF10, key::kEnter}, 'A'},
      {"other extended keys do nothing",
       {key::kDown, key::kHome, key::kEnd, key::kIns, key::kDel, key::kF1, key::kF4, key::kEnter},
       'A'},
      {"Alt-G switches capture off: Down stays the host's",
       {key::kAltG, key::kDown, key::kEnter},
       0x0D},
      {"Alt-G twice: capture on again", {key::kAltG, key::kAltG, key::kDown, key::kEnter}, 'A'},
      {"remote cursor keys", {Stroke::Line("\x1b[B"), Stroke::Line("\x1b[B"), key::kEnter}, 'B'},
  };
  for (const Case& c : cases) {
    Loop loop(c.strokes);
    EXPECT_EQ(loop.run(), std::optional<uint8_t>(c.result)) << "case " << c.name;
    // Shows that the call did not end before the last stroke was given.
    EXPECT_TRUE(loop.keys.used()) << "case " << c.name;
    EXPECT_EQ(loop.host.hooks.count(), 0) << "case " << c.name;
  }
}

// The script runs out before a key that ends the call, which leaves currentOption to be inspected.
// Four times Right goes from none to A (0), C (2), E (5) and, wrapping, back to A. Up from C wraps
// to the second B (3) in its own column, although F lies lower but 27 columns aside.
TEST(RunLightbar, KeysThatDoNotEndTheCall) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    int16_t current;
  } cases[] = {
      {"no key yet", {}, -1},
      {"Down", {key::kDown}, 0},
      {"Down, Esc", {key::kDown, key::kEsc}, -1},
      {"a letter that is no hotkey keeps the highlight", {key::kDown, key::kRight, 'z'}, 2},
      {"Right, Right: the next on the row", {key::kRight, key::kRight}, 2},
      {"Right from the last on the row wraps to the left",
       {key::kRight, key::kRight, key::kRight, key::kRight},
       0},
      {"Up with nothing above wraps below, nearest in line last",
       {key::kRight, key::kRight, key::kUp},
       3},
  };
  for (const Case& c : cases) {
    Loop loop(c.strokes);
    EXPECT_EQ(loop.run(), std::nullopt) << "case " << c.name;
    EXPECT_EQ(loop.state.currentOption, c.current) << "case " << c.name;
    EXPECT_EQ(loop.state.resultKey, 0) << "case " << c.name;
  }
}

TEST(RunLightbar, HighlightFollowsTheCurrentOptionAndIsTakenOffAtTheEnd) {
  Loop loop({key::kDown, key::kRight, key::kEnter});
  std::vector<std::string> seen;
  // The script's own handler is copied before it is replaced and is called last. Each entry thus
  // shows the screen as the previous key left it, and the keys still arrive.
  loop.host.onWaitKey = [&, feed = loop.host.onWaitKey] {
    seen.push_back(loop.attrs(3, 2, 8) + "|" + loop.attrs(30, 2, 8));
    feed();
  };
  EXPECT_EQ(loop.run(), 'C');
  ASSERT_EQ(seen.size(), 3u);
  // The background digit comes from the record and the foreground digit from the cell: 07 under
  // colour 10 becomes 17, and 1E under colour 30 becomes 3E.
  EXPECT_EQ(seen[0], Repeat("07", 8) + "|" + Repeat("1E", 8));
  EXPECT_EQ(seen[1], Repeat("17", 8) + "|" + Repeat("1E", 8));  // A on blue
  EXPECT_EQ(seen[2], Repeat("07", 8) + "|" + Repeat("3E", 8));  // C on cyan, foreground kept
  // After the call both blocks are back to the attributes they were drawn with.
  EXPECT_EQ(loop.attrs(3, 2, 8), Repeat("07", 8));
  EXPECT_EQ(loop.attrs(30, 2, 8), Repeat("1E", 8));
  EXPECT_EQ(loop.host.rowText(2).substr(29, 8), "C) Gamma");
}

// The argument is compared with the records before the first key wait, so the index and the colour
// of the first B block are captured at that moment. For "B" that is index 1 and attribute 27; for
// the other arguments the block must still be 07.
TEST(RunLightbar, Preselection) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<Stroke> strokes;
    int16_t highlightedAtFirstWait;
    uint8_t result;
  } cases[] = {
      {"B with two B records: the first, before any key", {"B"}, {key::kEnter}, 1, 'B'},
      {"only the first character counts", {"Bxyz", "C"}, {key::kEnter}, 1, 'B'},
      {"the first cursor key moves from it", {"B"}, {key::kRight, key::kEnter}, 1, 'B'},
      {"b: no case folding, the first pass reads a key", {"b"}, {key::kEnter}, -1, 0x0D},
      {"a hotkey without record: nothing highlighted", {"D"}, {key::kEnter}, -1, 0x0D},
      {"a character that is no hotkey", {"Z"}, {key::kDown, key::kEnter}, -1, 'A'},
      {"an empty argument does not pick the free record", {""}, {key::kEnter}, -1, 0x0D},
      {"no argument", {}, {key::kEnter}, -1, 0x0D},
  };
  for (const Case& c : cases) {
    Loop loop(c.strokes);
    // Neither an index nor -1, so a callback that never ran cannot pass for "nothing highlighted".
    int16_t atFirstWait = -2;
    std::string blockAtFirstWait;
    loop.keys.onFirstWait = [&] {
      atFirstWait = loop.state.currentOption;
      blockAtFirstWait = loop.attrs(3, 4, 7);
    };
    EXPECT_EQ(loop.run(c.args), std::optional<uint8_t>(c.result)) << "case " << c.name;
    EXPECT_EQ(atFirstWait, c.highlightedAtFirstWait) << "case " << c.name;
    EXPECT_EQ(blockAtFirstWait, Repeat(c.highlightedAtFirstWait == 1 ? "27" : "07", 7))
        << "case " << c.name;
    // One wait per stroke: a preselection is drawn without asking for a key of its own.
    EXPECT_EQ(loop.host.waitCalls, static_cast<int>(c.strokes.size())) << "case " << c.name;
  }
}

// Right moves from column 3 to column 30 on row 4. The first block gets its 07 back, and the
// second takes colour 40 over its 07, which gives 47.
TEST(RunLightbar, PreselectedRecordMovesOnTheFirstCursorKey) {
  Loop loop({key::kRight});
  EXPECT_EQ(loop.run({"B"}), std::nullopt);
  EXPECT_EQ(loop.state.currentOption, 3);  // the second B, right of the first
  EXPECT_EQ(loop.attrs(3, 4, 7), Repeat("07", 7));
  EXPECT_EQ(loop.attrs(30, 4, 7), Repeat("47", 7));
}

// Records are matched to the argument byte for byte, in file order.
TEST(RunLightbar, PreselectionComparesRecordHotkeysExactly) {
  // With no strokes the call stops at its first idle pass, leaving the preselected index in place.
  Loop loop({});
  loop.state.records[0].hotkey = 'b';  // a hand-made record ahead of the B records
  EXPECT_EQ(loop.run({"B"}), std::nullopt);
  EXPECT_EQ(loop.state.currentOption, 1);
}

TEST(RunLightbar, WithoutHighlightFileOnlyHotkeysEnterAndSemicolonAct) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    std::optional<uint8_t> result;
  } cases[] = {
      {"cursor keys and Esc do nothing",
       {Stroke::Line("\x1b[B"), Stroke::Line("\x1b[C"), Stroke::Line("\x1b")},
       std::nullopt},
      {"Alt-G does nothing", {key::kAltG, key::kAltG, key::kAltG}, std::nullopt},
      {"a hotkey ends the call", {Stroke::Line("\x1b[B"), 'b'}, 'B'},
      {"Enter ends the call with carriage return", {Stroke::Line("\x1b[B"), key::kEnter}, 0x0D},
      {"';' ends the call", {';'}, ';'},
  };
  for (const Case& c : cases) {
    Loop loop(c.strokes, {.highlights = false, .localCaller = false});
    EXPECT_EQ(loop.run(), c.result) << "case " << c.name;
    const auto log = lbtest::CompactLog(loop.host);
    // Nothing drawn and no hook switched before the end of the call.
    const std::vector<std::string> expected =
        c.result ? std::vector<std::string>{"hook remove command", "print \x1b[u"}
                 : std::vector<std::string>{};
    // A call cut short by the end of the script never reaches its clean-up, so its log must be
    // empty; a finished one shows just the command hook going and the cursor being restored.
    EXPECT_EQ(log, expected) << "case " << c.name;
  }
}

// Two presses bring capture back to where it began. Starting on, they remove and reinstall the
// hook, and the end of the call removes it again. Starting off, the second press has already
// removed it, so the end takes out only the command hook.
TEST(RunLightbar, AltGSwitchesTheNavigationHook) {
  struct Case {
    const char* name;
    bool localCaller;
    std::vector<std::string> hookCalls;
  } cases[] = {
      {"capture on at the start",
       true,
       {"hook remove navigation", "hook install navigation", "hook remove navigation",
        "hook remove command"}},
      {"capture off at the start",
       false,
       {"hook install navigation", "hook remove navigation", "hook remove command"}},
  };
  for (const Case& c : cases) {
    Loop loop({key::kAltG, key::kAltG, ';'}, {.highlights = true, .localCaller = c.localCaller});
    // Read before the run, because the end of the call switches captureOn off.
    const bool captureAtStart = loop.state.captureOn;
    EXPECT_EQ(loop.run(), ';') << "case " << c.name;
    std::vector<std::string> hookCalls;
    for (const auto& entry : lbtest::CompactLog(loop.host))
      if (entry.starts_with("hook")) hookCalls.push_back(entry);
    EXPECT_EQ(hookCalls, c.hookCalls) << "case " << c.name;
    EXPECT_EQ(captureAtStart, c.localCaller) << "case " << c.name;
    EXPECT_FALSE(loop.state.captureOn) << "case " << c.name;
    EXPECT_EQ(loop.host.hooks.count(), 0) << "case " << c.name;
  }
}

// Whatever the menu and whatever was pressed before Alt-F, edit mode is entered once and the call
// still closes in the normal way: one removal of the command hook, the cursor restored last and no
// hook left behind.
TEST(RunLightbar, AltFHandsTheRestOfTheCallToEditMode) {
  struct Case {
    const char* name;
    Menu menu;
    std::vector<Stroke> strokes;
    uint8_t result;
  } cases[] = {
      {"Esc leaves edit mode with Enter", {}, {key::kAltF, key::kEsc}, 0x0D},
      {"a hotkey in edit mode ends the call with it", {}, {key::kAltF, 'b'}, 'B'},
      {"with an option highlighted", {}, {key::kDown, key::kAltF, key::kEsc}, 0x0D},
      {"Enter and ';' do nothing in edit mode", {}, {key::kAltF, key::kEnter, ';', 'c'}, 'C'},
      {"a hotkey during a marking", {}, {key::kAltF, ' ', key::kRight, 'c'}, 'C'},
      {"a timeout goes on in edit mode", {}, {key::kAltF, Stroke::Wait(6000), 'b'}, 'B'},
      {"no highlight file",
       {.highlights = false, .localCaller = true},
       {key::kAltF, key::kEsc},
       0x0D},
      {"remote caller", {.highlights = true, .localCaller = false}, {key::kAltF, 'a'}, 'A'},
  };
  for (const Case& c : cases) {
    Loop loop(c.strokes, c.menu);
    EXPECT_EQ(loop.run(), std::optional<uint8_t>(c.result)) << "case " << c.name;
    const auto log = lbtest::CompactLog(loop.host);
    EXPECT_EQ(std::count(log.begin(), log.end(), "editmode on"), 1) << "case " << c.name;
    EXPECT_EQ(log.back(), "print \x1b[u") << "case " << c.name;
    EXPECT_EQ(std::count(log.begin(), log.end(), "hook remove command"), 1) << "case " << c.name;
    EXPECT_FALSE(loop.state.editMode) << "case " << c.name;
    EXPECT_FALSE(loop.state.captureOn) << "case " << c.name;
    EXPECT_EQ(loop.host.hooks.count(), 0) << "case " << c.name;
  }
}

// An edit-mode pass whose key read timed out hands key 0 on, and edit mode goes on.
TEST(RunLightbar, EditModeTimeoutShowsTheNextStatusText) {
  // The 6000 ms pass on an idle poll without a key, so the read times out before 'b' arrives.
  Loop loop({key::kAltF, Stroke::Wait(6000), 'b'});
  std::vector<std::string> statusRows;
  // Reads the status row before handing the pass to the script, so the first entry predates the
  // time jump and the last shows the text that followed it.
  loop.host.onRelease = [&, feed = loop.host.onRelease] {
    statusRows.push_back(loop.host.rowText(25));
    feed();
  };
  EXPECT_EQ(loop.run(), 'B');
  ASSERT_FALSE(statusRows.empty());
  EXPECT_NE(statusRows.front().find("Select menu option"), std::string::npos);
  EXPECT_NE(statusRows.back().find("Cursor keys, SPACE"), std::string::npos);
}

// The pass that reads Enter paints the block once more; the end of the call restores it, then
// removes the hooks, the command hook last, restores the caller's cursor and stuffs the key.
TEST(RunLightbar, EndOfTheCallInItsOrder) {
  // Down only puts a highlight on A; the log is compared from the wait that delivers Enter.
  Loop loop({key::kDown, key::kEnter});
  EXPECT_EQ(loop.run(), 'A');
  const std::vector<std::string> expected = {
      // The Enter pass: restore, then save and highlight again.
      "gotoxy", "setcolor 07", "putchar*8", "setcolor 07", "gotoxy", "gotoxy", "setcolor 17",
      "putchar*8", "gotoxy",
      // The end of the call.
      "gotoxy", "setcolor 07", "putchar*8", "setcolor 07", "gotoxy", "hook remove navigation",
      "hook remove command", "print \x1b[u"};
  // The eight cells share one attribute, so a single setcolor and one joined run of putchar cover
  // the whole block.
  EXPECT_EQ(lbtest::CompactLog(loop.host, loop.keys.logAtLastWait), expected);
  EXPECT_EQ(loop.attrs(3, 2, 8), Repeat("07", 8));
  EXPECT_EQ(loop.host.rowText(2).substr(2, 8), "A) Alpha");
  // The block has been put back and the menu data released, so nothing of this menu remains in the
  // state.
  EXPECT_FALSE(loop.state.savedBlock.has_value());
  EXPECT_TRUE(loop.state.records.empty());
  EXPECT_TRUE(loop.state.items.empty());
  EXPECT_TRUE(loop.state.hotkeyList.empty());
  EXPECT_FALSE(loop.state.captureOn);
  // Counted over the whole log, not just the part compared above, so an earlier restore of the
  // cursor would show up too.
  EXPECT_EQ(lbtest::PrintCount(loop.host, "\x1b[u"), 1);
}

}  // namespace
