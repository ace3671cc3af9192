// The host's menu loop with actions: a small tree of menus (MAIN, FILES), an art file, a
// door, goodbye and actions that point nowhere, with a scripted caller and a stand-in module
// that takes one key and leaves it as the selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <tuple>

#include "board/actions/menu_action.h"
#include "board/board.h"
#include "board/host/module_loader.h"
#include "board/menu_loop/session.h"
#include "board/scripted/scripted_caller.h"
#include "module/frame/entry.h"
#include "module/host/host.h"
#include "module/host/host_data.h"
#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

// One entry per call: the menu it was called in and its arguments after the path.
struct Call {
  std::string menu;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
};
std::vector<Call> calls;

int16_t StandInEntry(int16_t argc, const char* const* argv) {
  calls.push_back({lightbar::HostCurrentMenuName(), {argv + 1, argv + argc}});
  const uint8_t key = lightbar::HostWaitKey();
  lightbar::HostInterrupt(0x16, {0x0500, 0, key, 0});
  return 0;
}

class RecordingLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t> bytes) override { text.append(bytes.begin(), bytes.end()); }
  std::string text;
};

// A menu file whose options carry actions ("" for none).
std::string MenuWithActions(const std::vector<std::tuple<const char*, char, const char*>>& items) {
  test::MenuFile menu;
  for (const auto& [text, hotkey, action] : items)
    menu.options.push_back({text, static_cast<uint8_t>(hotkey)});
  std::string bytes = test::MenuFileBytes(menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const char* action = std::get<2>(items[i]);
    if (!*action) continue;
    lightbar::MenuItem item;
    const size_t at = lightbar::MenuHeader::kSize + i * lightbar::MenuItem::kSize;
    std::copy_n(bytes.begin() + static_cast<long>(at), item.bytes.size(), item.bytes.begin());
    board::WriteAction(item.bytes, *board::ParseAction(action).action);
    std::copy(item.bytes.begin(), item.bytes.end(), bytes.begin() + static_cast<long>(at));
  }
  return bytes;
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

class SessionActionsTest : public ::testing::Test {
 protected:
  SessionActionsTest() {
    calls.clear();
    header.entry = StandInEntry;
    module = board::LoadedModule::InProcess(header, "STANDIN.PEX");
    menus.write("MAIN.PBM", MenuWithActions({{"File areas", 'F', "menu FILES"},
                                             {"Bulletins", 'B', "show NEWS.ANS"},
                                             {"Chat", 'C', "door CHAT"},
                                             {"Lost", 'L', "door GONE"},
                                             {"Nowhere", 'X', "menu NOWHERE"},
                                             {"Old news", 'O', "show OLD.ANS"},
                                             {"Plain", 'P', ""}}));
    menus.write("FILES.PBM",
                MenuWithActions(
                    {{"List files", 'L', ""}, {"Back", 'Q', "back"}, {"Main", 'M', "menu MAIN"}}));
    menus.write("GLOBAL.PBM", MenuWithActions({{"Goodbye", 'G', "goodbye"}}));
    menus.write("NEWS.ANS", "Today's news\x1a");
  }

  std::optional<uint8_t> run(const std::string& keys, board::SessionDoors* doors = nullptr) {
    board::BoardSettings settings;
    settings.menuDirectory = menus.path() + "/";
    settings.menuName = "MAIN";
    board::VirtualClock clock(0);
    board::ScriptedCaller caller(board::ParseKeyTokens(keys), false, clock);
    board::Board board(settings, clock, line, caller);
    board::KeyWaitPause pause;
    board::SessionOptions options;
    options.doors = doors;
    options.actionRefused = [this](const board::MenuAction& action, const std::string& why) {
      refused.push_back(board::ActionText(action) + ": " + why);
    };
    const auto selection = board::RunMenuSession(board, *module, options, pause);
    keysLeft = !caller.exhausted();
    return selection;
  }

  lightbar::ModuleHeader header = PexModuleHeader;
  std::unique_ptr<board::LoadedModule> module;
  test::TempDir menus;
  RecordingLine line;
  bool keysLeft = false;
  std::vector<std::string> refused;  // what the session was told leads nowhere
};

using Calls = std::vector<Call>;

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
  menus.write("MAIN.PBM", MenuWithActions({{"Back", 'K', "back"}, {"Plain", 'P', ""}}));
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
