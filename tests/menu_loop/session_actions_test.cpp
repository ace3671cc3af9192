// The host's menu loop with actions: a small tree of menus (MAIN, FILES), an art file, a
// door, goodbye and actions that point nowhere, with a scripted caller and a stand-in module
// that takes one key and leaves it as the selection.
#include <gtest/gtest.h>

#include <filesystem>

#include "board/actions/menu_action.h"
#include "board/board.h"
#include "menu_loop/session_fixture.h"
#include "support/menu_files.h"

namespace {

// A menu file whose options carry actions ("" for none).
std::string MenuWithActions(const std::vector<test::MenuOption>& options) {
  return test::MenuFileBytes({"", 0x07, 0x0F, options});
}

class FakeDoors : public board::SessionDoors {
 public:
  std::string runDoor(board::Board& board, const std::string& name) override {
    ran.push_back(board.settings().menuName + ":" + name);
    if (name == "GONE") throw board::HangUp{"hangup"};
    return told;
  }
  std::vector<std::string> ran;
  std::string told;
};

class SessionActionsTest : public test::SessionFixture {
 protected:
  SessionActionsTest() {
    menus.write("MAIN.PBM", MenuWithActions({{"File areas", 'F', 0, "menu FILES"},
                                             {"Bulletins", 'B', 0, "show NEWS.ANS"},
                                             {"Chat", 'C', 0, "door CHAT"},
                                             {"Lost", 'L', 0, "door GONE"},
                                             {"Nowhere", 'X', 0, "menu NOWHERE"},
                                             {"Old news", 'O', 0, "show OLD.ANS"},
                                             {"Plain", 'P', 0, ""}}));
    menus.write("FILES.PBM", MenuWithActions({{"List files", 'L', 0, ""},
                                              {"Back", 'Q', 0, "back"},
                                              {"Main", 'M', 0, "menu MAIN"}}));
    menus.write("GLOBAL.PBM", MenuWithActions({{"Goodbye", 'G', 0, "goodbye"}}));
    menus.write("NEWS.ANS", "Today's news\x1a");
  }

  std::optional<uint8_t> run(const std::string& keys, board::SessionDoors* doors = nullptr) {
    board::SessionOptions options;
    options.doors = doors;
    options.actionRefused = [this](const board::MenuAction& action, const std::string& why) {
      refused.push_back(board::ActionText(action) + ": " + why);
    };
    return SessionFixture::run(keys, options);
  }

  std::vector<std::string> refused;  // what the session was told leads nowhere
};

using Calls = std::vector<test::SessionCall>;

// Into FILES and back: each menu's highlight stands on its own last choice.
TEST_F(SessionActionsTest, MenusGoOnTheStackAndBackWithTheirOwnLastChoice) {
  EXPECT_EQ(run("F L x Q P Q"), 'P');
  EXPECT_EQ(calls, (Calls{{"MAIN", {}},
                          {"FILES", {}},
                          {"FILES", {"L"}},  // after the pause of an option without an action
                          {"MAIN", {"F"}}}));
  EXPECT_NE(line.text.find("List files"), std::string::npos) << "FILES shown: " << line.text;
  calls.clear();
  // "menu MAIN" from FILES goes back to it; back at the first menu stays there.
  run("F M Q");
  EXPECT_EQ(calls, (Calls{{"MAIN", {}}, {"FILES", {}}, {"MAIN", {"F"}}}));
}

TEST_F(SessionActionsTest, BackAtTheFirstMenuStays) {
  menus.write("MAIN.PBM", MenuWithActions({{"Back", 'K', 0, "back"}, {"Plain", 'P', 0, ""}}));
  run("K P Q");
  EXPECT_EQ(calls, (Calls{{"MAIN", {}}, {"MAIN", {"K"}}}));
}

TEST_F(SessionActionsTest, AnArtFileThenAKey) {
  run("B x P Q");
  const size_t news = line.text.find("Today's news");
  ASSERT_NE(news, std::string::npos) << line.text;
  EXPECT_EQ(line.text.find('\x1a', news), std::string::npos) << "the end mark was sent";
  EXPECT_EQ(calls, (Calls{{"MAIN", {}}, {"MAIN", {"B"}}}));
  // The art leaves its bottom row empty: the host says there what it waits for.
  EXPECT_NE(line.text.find("\x1b[25HPress a key", news), std::string::npos) << line.text;

  // Art down to its last row keeps it: nothing is drawn over it.
  std::string tall;
  for (int row = 1; row <= 24; ++row) tall += "row " + std::to_string(row) + "\r\n";
  menus.write("NEWS.ANS", tall + "the last row\x1a");
  line.text.clear();
  run("B x P Q");
  ASSERT_NE(line.text.find("the last row"), std::string::npos) << line.text;
  EXPECT_EQ(line.text.find("Press a key", line.text.find("the last row")), std::string::npos)
      << line.text;
}

TEST_F(SessionActionsTest, GoodbyeShowsTheGoodbyeScreenAndEndsFromAnyMenu) {
  menus.write("GOODBYE.ANS", "So long\x1a");
  EXPECT_EQ(run("F G P"), 'G');
  EXPECT_TRUE(keysLeft);
  EXPECT_NE(line.text.find("So long"), std::string::npos) << line.text;
  EXPECT_EQ(calls, (Calls{{"MAIN", {}}, {"FILES", {}}}));
  EXPECT_EQ(leaves, 1);  // the user's own choice to leave
  // Without a goodbye screen it ends all the same.
  calls.clear();
  std::filesystem::remove(menus.file("GOODBYE.ANS"));
  EXPECT_EQ(run("G P"), 'G');
  EXPECT_TRUE(keysLeft);
}

// An action that points nowhere is told in one line and the menu stays.
TEST_F(SessionActionsTest, WhatPointsNowhereIsToldAndTheMenuStays) {
  struct Case {
    const char* keys;
    const char* told;
  } cases[] = {
      {"X x P Q", "That option leads nowhere: there is no menu NOWHERE.  Press a key."},
      {"O x P Q", "That option leads nowhere: there is no file OLD.ANS.  Press a key."},
      {"C x P Q", "Doors run for callers of serve, not at the local console.  Press a key."},
  };
  for (const Case& c : cases) {
    calls.clear();
    line.text.clear();
    run(c.keys);
    EXPECT_NE(line.text.find(c.told), std::string::npos) << "case " << c.keys << ": " << line.text;
    ASSERT_EQ(calls.size(), 2u) << "case " << c.keys;
    EXPECT_EQ(calls[1].menu, "MAIN") << "case " << c.keys;
    EXPECT_FALSE(keysLeft) << "case " << c.keys;
  }
  // The menu and the file that are not there are told to the session too, once each.
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "menu NOWHERE: there is neither NOWHERE.PBM nor NOWHERE.ANS in " +
                             menus.path() + "/",
                         "show OLD.ANS: no readable file OLD.ANS in the menu directory"}));
}

TEST_F(SessionActionsTest, DoorsRunThroughTheNodesRunner) {
  FakeDoors doors;
  doors.told = "Time is up for CHAT.";
  run("C x P Q", &doors);
  EXPECT_EQ(doors.ran, std::vector<std::string>{"MAIN:CHAT"});
  EXPECT_NE(line.text.find("Time is up for CHAT.  Press a key."), std::string::npos) << line.text;
  EXPECT_EQ(calls, (Calls{{"MAIN", {}}, {"MAIN", {"C"}}}));
  // A caller who hangs up in the door ends the session there.
  calls.clear();
  EXPECT_EQ(run("L P Q", &doors), 'L');
  EXPECT_TRUE(keysLeft);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
