// Menu actions: the text form, the bytes in a menu item (and only those), and the host's stack of
// menus with each menu's last choice.
#include <gtest/gtest.h>

#include <filesystem>

#include <set>
#include <string>
#include <vector>

#include "support/run_program.h"

#include "board/actions/action_check.h"
#include "board/actions/menu_action.h"
#include "board/actions/menu_stack.h"

namespace {

using board::ActionKind;
using board::MenuAction;
using lightbar::MenuItem;

// Each row runs text to action and back to text, so only spellings that ActionText reproduces
// exactly belong here. The last row's name has 16 characters, the longest accepted; the table of
// refusals below has one of 17.
TEST(MenuAction, TextFormBothWays) {
  struct Case {
    const char* text;
    MenuAction action;
  } cases[] = {
      {"menu FILES", {ActionKind::Menu, "FILES"}},
      {"back", {ActionKind::Back, ""}},
      {"show NEWS.ANS", {ActionKind::Show, "NEWS.ANS"}},
      {"door GREET", {ActionKind::Door, "GREET"}},
      {"door lord-2", {ActionKind::Door, "lord-2"}},
      {"goodbye", {ActionKind::Goodbye, ""}},
      {"menu ABCDEFGHIJKLMNOP", {ActionKind::Menu, "ABCDEFGHIJKLMNOP"}},
  };
  for (const Case& c : cases) {
    const board::ParsedAction parsed = board::ParseAction(c.text);
    // ASSERT, not EXPECT: the next line dereferences the optional, which is empty when parsing
    // failed.
    ASSERT_TRUE(parsed.action) << "case " << c.text << ": " << parsed.error;
    EXPECT_EQ(*parsed.action, c.action) << "case " << c.text;
    EXPECT_EQ(board::ActionText(c.action), c.text) << "case " << c.text;
  }
}

// Each row gives a fragment of the message, so a text refused for some other reason still fails
// the test. The verb is matched by case ("Menu" is unknown), and "menu" with or without a trailing
// space counts as naming nothing. "..ANS" also starts with a dot, but its message has to mention
// the "..".
TEST(MenuAction, RefusesWhatNamesNothingOrAPath) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "is none of"},
      {"run FILES", "is none of"},
      {"Menu FILES", "is none of"},
      {"menu", "names nothing"},
      {"menu ", "names nothing"},
      {"show ../../etc/passwd", "other than"},
      {"show /etc/passwd", "other than"},
      {"show ..ANS", "\"..\""},
      {"show .hidden", "starts with a dot"},
      {"door a b", "other than"},
      {"door ABCDEFGHIJKLMNOPQ", "longer than 16 bytes"},
      {"back MAIN", "takes nothing after it"},
      {"goodbye now", "takes nothing after it"},
  };
  for (const Case& c : cases) {
    const board::ParsedAction parsed = board::ParseAction(c.text);
    EXPECT_FALSE(parsed.action) << "case " << c.text;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos)
        << "case " << c.text << ": " << parsed.error;
  }
}

// The module reads the text, the hotkey and the access block: an action changes none of them.
TEST(MenuAction, LivesOnlyInTheBytesTheModuleNeverReads) {
  MenuItem item;
  // Modulo 256, steps of 7 give neighbouring bytes different values, so a stray write or a shift
  // by one shows up. Byte 332 starts as 332 * 7 + 1 = 2325, stored as 21, so the zero expected
  // there later must come from WriteAction.
  for (size_t i = 0; i < MenuItem::kSize; ++i) item.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  const MenuItem before = item;
  board::WriteAction(item.bytes, {ActionKind::Door, "GREET"});
  for (size_t i = 0; i < MenuItem::kSize; ++i) {
    if (i >= board::kActionKind && i < board::kActionTarget + board::kActionTargetSize) continue;
    EXPECT_EQ(item.bytes[i], before.bytes[i]) << "byte " << i;
  }
  // Plain numbers pin the stored layout: the loop above follows the constants and would pass if
  // they moved. The kind is at 326 (4 is a door), GREET fills 327 to 331 and its NUL is at 332.
  EXPECT_EQ(item.bytes[326], 4);
  EXPECT_EQ(std::string(item.bytes.begin() + 327, item.bytes.begin() + 332), "GREET");
  EXPECT_EQ(item.bytes[332], 0);
  EXPECT_EQ(board::ReadAction(item.bytes), (MenuAction{ActionKind::Door, "GREET"}));

  board::WriteAction(item.bytes, {});
  // Clearing has to zero everything from the kind up to the access block, so that nothing of GREET
  // stays behind for a later read.
  for (size_t i = board::kActionKind; i < MenuItem::kAccess; ++i)
    EXPECT_EQ(item.bytes[i], 0) << "byte " << i;
  EXPECT_EQ(board::ReadAction(item.bytes), std::nullopt);
}

// Bytes another tool left there are not taken for an action.
TEST(MenuAction, ForeignBytesAreNoAction) {
  // Pokes the bytes directly, without the text form or WriteAction, to build layouts that must be
  // refused. A junkAt of 0 means no junk, so byte 0 itself can't be spoiled this way.
  const auto with = [](uint8_t kind, const std::string& target, size_t junkAt = 0) {
    MenuItem item;
    item.bytes[board::kActionKind] = kind;
    std::copy(target.begin(), target.end(), item.bytes.begin() + board::kActionTarget);
    if (junkAt) item.bytes[junkAt] = 'x';
    return item;
  };
  // Kinds are given as stored: 1 is a menu, which needs a target, and 2 is back, which must have
  // none. With FILES in bytes 327 to 331, the junk at 340 lies past its NUL, and that alone makes
  // the whole action void.
  struct Case {
    const char* name;
    MenuItem item;
  } cases[] = {
      {"an unknown kind", with(9, "FILES")},
      {"a target without its NUL", with(1, std::string(17, 'A'))},
      {"bytes after the target's NUL", with(1, "FILES", 340)},
      {"a target that is a path", with(3, "../x")},
      {"a menu action without a target", with(1, "")},
      {"back with a target", with(2, "MAIN")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::ReadAction(c.item.bytes), std::nullopt) << "case " << c.name;
}

// A remembered choice belongs to its entry on the stack: 'F' is out of sight while FILES and AREAS
// lie above MAIN, and is back after two pops. The depth counts the first menu, which pop refuses
// to remove, returning false.
TEST(MenuStack, PushBackAndRememberedChoices) {
  board::MenuStack stack("MAIN");
  EXPECT_FALSE(stack.pop()) << "back at the first menu stays";
  EXPECT_EQ(stack.current(), "MAIN");
  stack.remember('F');
  stack.push("FILES");
  EXPECT_EQ(stack.current(), "FILES");
  EXPECT_EQ(stack.remembered(), std::nullopt) << "a new menu has no choice yet";
  stack.remember('L');
  stack.push("AREAS");
  EXPECT_EQ(stack.depth(), 3u);
  EXPECT_TRUE(stack.pop());
  EXPECT_EQ(stack.current(), "FILES");
  EXPECT_EQ(stack.remembered(), 'L');
  EXPECT_TRUE(stack.pop());
  EXPECT_EQ(stack.remembered(), 'F');
  // Remembering nullopt wipes the earlier 'F' instead of leaving it in place.
  stack.remember(std::nullopt);
  EXPECT_EQ(stack.remembered(), std::nullopt);
}

// Regression guard: a caller going round a loop of menus must not grow the stack without end.
TEST(MenuStack, AMenuOnTheWayIsGoneBackTo) {
  board::MenuStack stack("MAIN");
  // Pushing FILES makes the depth 2; pushing MAIN, already at the bottom, unwinds to it and makes
  // it 1 again. Stacking every push would end at 2001.
  for (int i = 0; i < 1000; ++i) {
    stack.push("FILES");
    stack.push("MAIN");
  }
  EXPECT_EQ(stack.depth(), 1u);
  stack.push("FILES");
  stack.push("AREAS");
  // The stack is MAIN, FILES, AREAS here. Pushing FILES again drops AREAS, so the depth is 2 and
  // the next pop leads to MAIN, not to AREAS.
  stack.push("FILES");
  EXPECT_EQ(stack.depth(), 2u);
  EXPECT_TRUE(stack.pop());
  EXPECT_EQ(stack.current(), "MAIN");
}

// An empty action text leaves the action bytes untouched, which gives an option without an action.
// Any other text must parse, as the result is dereferenced unchecked.
MenuItem Option(char hotkey, const std::string& action) {
  MenuItem item;
  item.bytes[MenuItem::kHotkey] = static_cast<uint8_t>(hotkey);
  if (!action.empty()) board::WriteAction(item.bytes, *board::ParseAction(action).action);
  return item;
}

TEST(ActionCheck, NamesEachActionThatPointsNowhere) {
  test::TempDir menus;
  // Empty files are enough: the check asks whether a file is there, not whether it can be loaded.
  menus.write("FILES.PBM", "");
  menus.write("ART.ANS", "");  // a menu with a screen and no menu file is a menu too
  menus.write("NEWS.ANS", "");
  // The name exists but is a directory, so "show DIR.ANS" must still be reported.
  std::filesystem::create_directory(menus.file("DIR.ANS"));
  const std::set<std::string> doors = {"GREET"};
  const std::vector<MenuItem> items = {
      Option('F', "menu FILES"),
      Option('A', "menu ART"),
      Option('X', "menu MISSING"),
      Option('N', "show NEWS.ANS"),
      Option('O', "show OLD.ANS"),
      Option('D', "show DIR.ANS"),
      Option('G', "door GREET"),
      Option('H', "door HIDDEN"),
      Option('B', "back"),
      Option('Q', "goodbye"),
      Option('P', ""),
  };
  const std::vector<board::ActionFault> faults = board::CheckActions(menus.path(), items, &doors);
  // One row for each faulty option, in the order of the items, since the loop below compares by
  // position. Back, goodbye and the option without an action have nothing to look up and so yield
  // no fault.
  struct Expected {
    char hotkey;
    const char* action;
    const char* why;
  } expected[] = {
      {'X', "menu MISSING", "there is neither MISSING.PBM nor MISSING.ANS in"},
      {'O', "show OLD.ANS", "there is no file OLD.ANS in"},
      {'D', "show DIR.ANS", "there is no file DIR.ANS in"},
      {'H', "door HIDDEN", "the doors file names no door HIDDEN"},
  };
  // ASSERT, because the loop indexes expected by the position in faults: a surplus fault would
  // read past the end of the array.
  ASSERT_EQ(faults.size(), std::size(expected));
  for (size_t i = 0; i < faults.size(); ++i) {
    EXPECT_EQ(faults[i].hotkey, expected[i].hotkey) << "case " << expected[i].action;
    EXPECT_EQ(faults[i].action, expected[i].action) << "case " << expected[i].action;
    EXPECT_NE(faults[i].why.find(expected[i].why), std::string::npos)
        << "case " << expected[i].action << ": " << faults[i].why;
  }
  // Without the doors file, doors are not judged.
  EXPECT_EQ(board::CheckActions(menus.path(), items, nullptr).size(), 3u);
}

}  // namespace
