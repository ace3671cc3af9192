// The host's menu loop with a scripted caller and a stand-in module that takes one key and
// leaves it as the selection.
#include "board/menu_loop/session.h"

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/scripted/scripted_caller.h"
#include "menu_loop/session_fixture.h"
#include "support/menu_files.h"

namespace {

class SessionTest : public test::SessionFixture {
 protected:
  SessionTest() {
    menus.write(
        "MAIN.PBM",
        test::MenuFileBytes({"", 7, 15, {{"Bulletins", 'B'}, {";Chat^ with \\1the sysop", 'C'}}}));
    menus.write("GLOBAL.PBM", test::MenuFileBytes({"", 7, 15, {{"Goodbye", 'G'}}}));
  }
};

TEST_F(SessionTest, OnceEndsAfterOneCallWithoutAPause) {
  EXPECT_EQ(run("B C", {true, {}}), 'B');
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(keysLeft);
  EXPECT_EQ(line.text.find("Selected"), std::string::npos);
}

TEST_F(SessionTest, EachChoiceIsShownUntilTheQuitKey) {
  EXPECT_EQ(run("B x C y G Q"), 'G');
  ASSERT_EQ(calls.size(), 3u);
  const size_t first = line.text.find("Selected: B  Bulletins\r\n");
  const size_t second = line.text.find("Selected: C  Chat with the sysop\r\n");
  const size_t third = line.text.find("Selected: G  Goodbye\r\n");  // from GLOBAL.PBM
  ASSERT_NE(first, std::string::npos) << line.text;
  ASSERT_NE(second, std::string::npos) << line.text;
  ASSERT_NE(third, std::string::npos) << line.text;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(line.text.find("Press Q to quit, any other key to show the menu again."),
            std::string::npos);
}

TEST_F(SessionTest, PauseTextsAndKeys) {
  struct Case {
    const char* name;
    const char* keys;
    const char* shown;
    size_t calls;
  } cases[] = {
      {"enter", "Enter Q", "Selected: Enter\r\n", 1},
      {"no selection", "N Q", "Selected: nothing\r\n", 1},
      {"no option with that key", "5 Q", "Selected: 5\r\n", 1},
      {"lower-case quit key", "B q", "Selected: B  Bulletins\r\n", 1},
      {"another key", "B Space B Q", "Selected: B  Bulletins\r\n", 2},
  };
  for (const Case& c : cases) {
    calls.clear();
    line.text.clear();
    run(c.keys);
    EXPECT_NE(line.text.find(c.shown), std::string::npos) << "case " << c.name << ": " << line.text;
    EXPECT_EQ(calls.size(), c.calls) << "case " << c.name;
    EXPECT_FALSE(keysLeft) << "case " << c.name;
  }
}

TEST_F(SessionTest, ACallerWhoIsGoneEndsTheSession) {
  EXPECT_EQ(run(""), std::nullopt);  // gone during the call: no selection
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(leaves, 0);
  calls.clear();
  EXPECT_EQ(run("B"), 'B');  // gone in the pause
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(leaves, 0);  // a hang-up is no choice to leave
  run("B Q");
  EXPECT_EQ(leaves, 1);  // the quit key is, once
}

TEST_F(SessionTest, EveryCallGetsTheArgumentsAndAnEmptyKeyboard) {
  // The stand-in reads the first key it finds: a selection left over would be read again.
  run("B x C Q", {false, {"C", "more"}});
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& args : callArgs()) EXPECT_EQ(args, (std::vector<std::string>{"C", "more"}));
  EXPECT_NE(line.text.find("Selected: C"), std::string::npos) << line.text;
}

TEST_F(SessionTest, TheMenuShownAgainPreselectsTheLastChoice) {
  // Enter with nothing highlighted and no selection preselect nothing.
  run("B x C y Enter z N w G Q");
  using Args = std::vector<std::string>;
  EXPECT_EQ(callArgs(), (std::vector<Args>{{}, {"B"}, {"C"}, {}, {}}));
  calls.clear();
  run("B x C Q", {false, {"G"}});  // the sysop's argument wins
  EXPECT_EQ(callArgs(), (std::vector<Args>{{"G"}, {"G"}}));
}

// The first offered option's block is the first usable record: a free one, one of an option
// the caller may not take (D, level 200) and one of no option are passed over.
TEST_F(SessionTest, TheFirstViewHasTheHighlightOnTheFirstOfferedOption) {
  menus.write("MAIN.PBM",
              test::MenuFileBytes(
                  {"",
                   7,
                   15,
                   {{"Bulletins", 'B'}, {";Chat^ with \\1the sysop", 'C'}, {"Doors", 'D', 200}}}));
  menus.write("MAIN.GLM", test::HighlightFileBytes({{0, 0x10, 1, 1, 5, 1},
                                                    {'D', 0x10, 1, 3, 5, 3},
                                                    {'Z', 0x10, 1, 4, 5, 4},
                                                    {'C', 0x10, 1, 2, 9, 2},
                                                    {'B', 0x10, 1, 1, 9, 1}}));
  using Args = std::vector<std::string>;
  board::SessionOptions first;
  first.firstHighlight = true;
  // Shown again after a choice, on that choice; after Enter or no choice, on the first again.
  run("B x Enter y N Q", first);
  EXPECT_EQ(callArgs(), (std::vector<Args>{{"C"}, {"B"}, {"C"}}));
  calls.clear();
  first.args = {"G"};  // the sysop's argument wins
  run("B Q", first);
  EXPECT_EQ(callArgs(), (std::vector<Args>{{"G"}}));
  calls.clear();
  run("B Q");  // without it, the first view is as before
  EXPECT_EQ(callArgs(), (std::vector<Args>{{}}));
}

TEST_F(SessionTest, TheSelectionIsTheLastKeyAndTakingItEmptiesTheBuffer) {
  board::BoardSettings settings;
  board::VirtualClock clock(0);
  board::ScriptedCaller caller({}, false, clock);
  board::Board board(settings, clock, line, caller);
  EXPECT_EQ(board::TakeSelection(board), std::nullopt);
  board.machine().keyboard.store({0, 'x'});
  board.machine().keyboard.store({0, 'B'});
  EXPECT_EQ(board::TakeSelection(board), 'B');
  EXPECT_TRUE(board.machine().keyboard.empty());
}

}  // namespace
