// `lightbar door --doors FILE`: a door action inside the door runs its door program for the
// board's caller, with a drop file under STATE/nodes/N/ as serve writes it, and the menus come
// back after it; the board learns only the choice that leaves the door.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "door_mode/stand_in_board.h"
#include "doors/door_fixture.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"

namespace {

TEST(DoorWithDoors, ADoorChoiceRunsTheDoorAndTheMenuComesBack) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  const std::string telnet = test::FindProgram("telnet");
  const std::string tmux = test::FindProgram("tmux");
  test::DoorMenus dirs;
  test::TempDir files;
  test::TempDir state;
  // FILES's "Download a file" is "door DL": here the tests' door on the caller's socket.
  const nlohmann::json doors = {
      {"doors",
       {{"DL",
         {{"command", {test::TestDoorPath(), "greet", "{dropfile}", "key"}},
          {"io", "socket"},
          {"dropfile", "door32.sys"}}}}}};
  files.write("doors.json", doors.dump());
  test::StandInBoard board;
  test::TmuxPane pane(tmux, telnet + " 127.0.0.1 " + std::to_string(board.port()) + "; sleep 60");
  ASSERT_TRUE(board.answer());
  files.write("DOOR32.SYS", board.door32());
  board.startDoor({"door", "--dropfile", files.file("DOOR32.SYS"), "--menus", dirs.menus.path(),
                   "--menu", "MAIN", "--result", files.file("choice.json"), "--doors",
                   files.file("doors.json"), "--state", state.path()});
  ASSERT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << board.doorErrors();
  pane.keys("f");
  ASSERT_TRUE(pane.waitFor("Download a file")) << pane.capture();
  pane.keys("d");
  // The door program greets the caller its drop file names (by the real name the board gave,
  // not the alias) and echoes a line.
  ASSERT_TRUE(pane.waitFor("Type a line:")) << pane.capture() << board.doorErrors();
  EXPECT_NE(pane.capture().find("Hello, John Smith!"), std::string::npos) << pane.capture();
  pane.keys("hi");
  pane.keys("Enter");
  EXPECT_TRUE(pane.waitFor("You said: hi")) << pane.capture();
  EXPECT_TRUE(pane.waitFor("Press a key")) << pane.capture();
  pane.keys("x");
  // The door ended: the FILES menu again, and the caller goes on in it.
  EXPECT_TRUE(test::WaitUntilGone(pane, "You said: hi")) << pane.capture();
  EXPECT_TRUE(pane.waitFor("Back to main")) << pane.capture();
  // The drop file was the node's (3, from the board's drop file), for the board's caller (the
  // door greeted John Smith); the node's directory is empty again.
  EXPECT_TRUE(std::filesystem::is_empty(state.file("nodes/3")));
  pane.keys("b");
  EXPECT_TRUE(test::WaitUntilGone(pane, "Back to main")) << pane.capture();
  EXPECT_TRUE(pane.waitFor("Messages")) << pane.capture();
  pane.keys("m");
  EXPECT_EQ(board.waitDoor(), 'M') << pane.capture() << board.doorErrors();
  std::ifstream result(files.file("choice.json"));
  ASSERT_TRUE(result) << board.doorErrors();
  EXPECT_EQ(nlohmann::json::parse(result),
            nlohmann::json::parse(R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"));
  // Its standard error holds the one line serve logs of a door's run, and nothing else.
  const std::string errors = board.doorErrors();
  EXPECT_EQ(errors.rfind("event=door node=3 door=DL status=0 ", 0), 0u) << errors;
  EXPECT_NE(errors.find(" end=exited "), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  // The line is the board's again.
  board.say("\r\nBack on the board.\r\n");
  EXPECT_TRUE(pane.waitFor("Back on the board.")) << pane.capture();
}

}  // namespace
