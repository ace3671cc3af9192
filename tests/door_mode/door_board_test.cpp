// `lightbar door` as a board runs it: a stand-in board answers a real telnet client (in tmux),
// writes DOOR32.SYS and starts the door with the caller's socket inherited; the caller chooses,
// and the board reads the exit status and the result file, and goes on with its caller. Once on
// stdio under a pty too, as a board that gives its doors a terminal does.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "door_mode/stand_in_board.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"

namespace {

// A key for the caller to press, and what the screen shows once it is taken (empty: nothing to
// wait for); `gone`: the text (or colour) that leaves the screen.
struct Step {
  const char* key;
  const char* shows;
  const char* gone = "";
  int lit = 0;  // the row that the bar lights then, from 1; 0: none to wait for
};

// The result file's JSON, or null when there is none.
nlohmann::json ResultOf(const std::string& path) {
  std::ifstream in(path);
  if (!in) return nullptr;
  return nlohmann::json::parse(in);
}

// The directory holds nothing but its files: no part of a result left behind.
std::vector<std::string> LeftOver(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().find(".part") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

TEST(DoorOnATelnetSocket, TheCallersChoiceReachesTheBoard) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  const std::string telnet = test::FindProgram("telnet");
  const std::string tmux = test::FindProgram("tmux");
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int status;
    const char* result;  // the result file's JSON
  } cases[] = {
      {"the bar moved and Enter",
       {{"Down", "", "", 2}, {"Enter", ""}},
       'M',
       R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"a hotkey with an action for the board",
       {{"g", ""}},
       'G',
       R"({"hotkey": "G", "text": "Goodbye", "menu": "MAIN", "action": "goodbye"})"},
      {"into a menu and a door there",
       {{"f", "Download a file"}, {"d", ""}},
       'D',
       R"({"hotkey": "D", "text": "Download a file", "menu": "FILES", "action": "door DL"})"},
      {"into a menu and back",
       {{"f", "Download a file"}, {"b", "Messages", "Download a file"}, {"m", ""}},
       'M',
       R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"an option above the caller's level is not offered",
       {{"t", ""}, {"m", ""}},
       'M',
       R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"Enter without an option",
       {{"Escape", "", "44m"}, {"Enter", ""}},
       0,
       R"({"hotkey": null, "menu": "MAIN"})"},
  };
  for (const auto& c : cases) {
    test::DoorMenus dirs;
    test::TempDir files;
    test::StandInBoard board;
    test::TmuxPane pane(tmux, telnet + " 127.0.0.1 " + std::to_string(board.port()) + "; sleep 60");
    ASSERT_TRUE(board.answer()) << "case " << c.name;
    files.write("DOOR32.SYS", board.door32());
    board.startDoor({"door", "--dropfile", files.file("DOOR32.SYS"), "--menus", dirs.menus.path(),
                     "--menu", "MAIN", "--result", files.file("choice.json")});
    ASSERT_TRUE(pane.waitFor("Goodbye")) << "case " << c.name << "\n"
                                         << pane.capture() << board.doorErrors();
    // The first option has the highlight; the drop file's user and node are the host's.
    EXPECT_TRUE(pane.waitForRow(1, "44m")) << "case " << c.name << pane.capture(true);
    EXPECT_NE(pane.capture().find("Hello jsmith on node 3"), std::string::npos)
        << "case " << c.name << pane.capture();
    for (const Step& step : c.steps) {
      pane.keys(step.key);
      if (*step.gone) {
        EXPECT_TRUE(test::WaitUntilGone(pane, step.gone, true))
            << "case " << c.name << pane.capture();
      }
      if (*step.shows) {
        EXPECT_TRUE(pane.waitFor(step.shows)) << "case " << c.name << pane.capture();
      }
      if (step.lit != 0) {
        EXPECT_TRUE(pane.waitForRow(step.lit, "44m")) << "case " << c.name << pane.capture(true);
      }
    }
    EXPECT_EQ(board.waitDoor(), c.status) << "case " << c.name << "\n"
                                          << pane.capture() << board.doorErrors();
    EXPECT_EQ(ResultOf(files.file("choice.json")), nlohmann::json::parse(c.result))
        << "case " << c.name;
    EXPECT_EQ(board.doorErrors(), "") << "case " << c.name;
    EXPECT_TRUE(LeftOver(files).empty()) << "case " << c.name;
    // The line is the board's again: its caller reads what it says next.
    board.say("\r\nBack on the board.\r\n");
    EXPECT_TRUE(pane.waitFor("Back on the board.")) << "case " << c.name << pane.capture();
  }
}

// The call ends in the middle of the menus, the caller's hang-up or the board's SIGTERM: the door
// ends with 0, and the board finds a whole result that says no choice was made, never half of
// one.
TEST(DoorOnATelnetSocket, AHangUpMidMenuIsNoChoice) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  struct Case {
    const char* name;
    void (*end)(test::TmuxPane& pane, test::StandInBoard& board);
  } cases[] = {
      {"the caller hangs up",
       [](test::TmuxPane& pane, test::StandInBoard&) {
         pane.keys("C-]");
         ASSERT_TRUE(pane.waitFor("telnet>")) << pane.capture();
         pane.keys("close");
         pane.keys("Enter");
       }},
      {"the board stops the door",
       [](test::TmuxPane&, test::StandInBoard& board) { board.stopDoor(); }},
  };
  for (const auto& c : cases) {
    test::DoorMenus dirs;
    test::TempDir files;
    test::StandInBoard board;
    test::TmuxPane pane(test::FindProgram("tmux"), test::FindProgram("telnet") + " 127.0.0.1 " +
                                                       std::to_string(board.port()) + "; sleep 60");
    ASSERT_TRUE(board.answer()) << "case " << c.name;
    files.write("DOOR32.SYS", board.door32());
    board.startDoor({"door", "--dropfile", files.file("DOOR32.SYS"), "--menus", dirs.menus.path(),
                     "--menu", "MAIN", "--result", files.file("choice.json")});
    ASSERT_TRUE(pane.waitFor("Goodbye"))
        << "case " << c.name << pane.capture() << board.doorErrors();
    pane.keys("f");
    ASSERT_TRUE(pane.waitFor("Download a file")) << "case " << c.name << pane.capture();
    c.end(pane, board);
    EXPECT_EQ(board.waitDoor(), 0) << "case " << c.name << pane.capture() << board.doorErrors();
    EXPECT_EQ(ResultOf(files.file("choice.json")),
              nlohmann::json::parse(R"({"hotkey": null, "menu": "FILES"})"))
        << "case " << c.name;
    EXPECT_TRUE(LeftOver(files).empty()) << "case " << c.name;
    EXPECT_EQ(board.doorErrors(), "") << "case " << c.name;
  }
}

// A board that gives its door a terminal (comm type 0): the door takes the pty in raw mode,
// reads its window, and gives the terminal back as it found it.
TEST(DoorOnStdio, UnderAPtyTheChoiceIsTheExitStatus) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"tmux", "tmux"}}));
  test::DoorMenus dirs;
  test::TempDir files;
  files.write("DOOR32.SYS",
              "0\r\n0\r\n0\r\nStand-in BBS\r\n7\r\nJohn Smith\r\njsmith\r\n50\r\n30\r\n1\r\n2\r\n");
  const std::string door = test::BuildPath("lightbar") + " door --dropfile " +
                           files.file("DOOR32.SYS") + " --menus " + dirs.menus.path() +
                           " --menu MAIN --result " + files.file("choice.json");
  test::TmuxPane pane(test::FindProgram("tmux"),
                      "sh -c 'before=$(stty -g); " + door +
                          "; s=$?; [ \"$(stty -g)\" = \"$before\" ] && echo tty-restored; "
                          "echo door-status=$s; sleep 60'");
  ASSERT_TRUE(pane.waitFor("Goodbye")) << pane.capture();
  pane.keys("f");
  ASSERT_TRUE(pane.waitFor("Download a file")) << pane.capture();
  pane.keys("Down");
  EXPECT_TRUE(pane.waitForRow(2, "44m")) << pane.capture(true);
  pane.keys("Enter");
  EXPECT_TRUE(pane.waitFor("Goodbye")) << pane.capture();  // back: MAIN again
  pane.keys("m");
  EXPECT_TRUE(pane.waitFor("door-status=77")) << pane.capture();
  EXPECT_NE(pane.capture().find("tty-restored"), std::string::npos) << pane.capture();
  EXPECT_EQ(ResultOf(files.file("choice.json")),
            nlohmann::json::parse(R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"));
}

// The board's pty goes away in the middle of the menus (the caller's line dropped): the door
// ends with 0 and a whole result that says no choice was made.
TEST(DoorOnStdio, APtyThatGoesAwayIsAHangUp) {
  test::DoorMenus dirs;
  test::TempDir files;
  files.write("DOOR32.SYS",
              "0\r\n0\r\n0\r\nStand-in BBS\r\n7\r\nJohn Smith\r\njsmith\r\n50\r\n30\r\n1\r\n2\r\n");
  const std::string program = test::BuildPath("lightbar");
  std::vector<std::string> args = {program,      "door",
                                   "--dropfile", files.file("DOOR32.SYS"),
                                   "--menus",    dirs.menus.path(),
                                   "--menu",     "MAIN",
                                   "--encoding", "cp437",
                                   "--result",   files.file("choice.json")};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  winsize window = {};
  window.ws_col = 80;
  window.ws_row = 25;
  int master = -1;
  const pid_t door = forkpty(&master, nullptr, nullptr, &window);
  ASSERT_GE(door, 0);
  if (door == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The menu is drawn; then the board's end of the line closes.
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find("Goodbye") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd in = {master, POLLIN, 0};
    if (poll(&in, 1, 100) != 1) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(seen.find("Goodbye"), std::string::npos) << seen;
  close(master);
  int status = -1;
  for (int i = 0; i < 1000 && waitpid(door, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    kill(door, SIGKILL);
    waitpid(door, &status, 0);
    FAIL() << "the door did not end when its pty went away";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ResultOf(files.file("choice.json")),
            nlohmann::json::parse(R"({"hotkey": null, "menu": "MAIN"})"));
  EXPECT_TRUE(LeftOver(files).empty());
}

}  // namespace
