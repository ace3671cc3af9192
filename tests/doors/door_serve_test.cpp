// Doors run from a menu of `lightbar serve`, called with a real telnet client in tmux: the
// tests' own door greets the caller by name from its drop file in both I/O modes, its CP437
// glyphs reach a UTF-8 caller right, typing reaches it and the menu comes back; a hang-up in a
// door leaves no process; a door at its node limit is refused; a door that never exits is ended
// at its time limit; a doors file with a fault stops the server at its start.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "doors/door_fixture.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

class ServeDoors : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_IF_MISSING(
        test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
    menus.write("MAIN.menu.json", R"({"prompt": "Choose: ", "items": [
        {"hotkey": "D", "text": "Stdio door", "action": "door GREET"},
        {"hotkey": "S", "text": "Socket door", "action": "door SOCKET"},
        {"hotkey": "H", "text": "Hanging door", "action": "door HANG"},
        {"hotkey": "T", "text": "Short door", "action": "door SHORT"},
        {"hotkey": "W", "text": "Window door", "action": "door WINCH"},
        {"hotkey": "N", "text": "No door", "action": "door NOPE"},
        {"hotkey": "Y", "text": "Split door", "action": "door SPLIT"},
        {"hotkey": "E", "text": "Escaping door", "action": "door ESCAPE"},
        {"hotkey": "R", "text": "Drop file door", "action": "door DROP"},
        {"hotkey": "K", "text": "Drop file socket door", "action": "door DROPSOCK"},
        {"hotkey": "G", "text": "Goodbye", "action": "goodbye"},
        {"hotkey": "M", "text": "No menu", "action": "menu NOWHERE"}]})");
    const auto made = test::RunLightbar(
        {"menu", "make", menus.file("MAIN.menu.json"), "-o", menus.file("MAIN.PBM")});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string door = test::TestDoorPath();
    const nlohmann::json doors = {
        {"doors",
         {{"GREET", {{"command", {door, "greet", "{dropfile}"}}, {"io", "stdio"}}},
          {"SOCKET", {{"command", {door, "greet", "{dropfile}"}}, {"io", "socket"}}},
          {"HANG", {{"command", {door, "hang"}}, {"nodes", 1}, {"minutes", 2}}},
          {"SHORT", {{"command", {door, "hang"}}, {"minutes", 0.05}}},
          {"WINCH", {{"command", {door, "winch"}}}},
          {"SPLIT", {{"command", {door, "split"}}}},
          {"ESCAPE", {{"command", {door, "escape"}}}},
          {"DROP", {{"command", {door, "drop", "{dropfile}"}}, {"tty", "raw"}}},
          {"DROPSOCK", {{"command", {door, "drop", "{dropfile}"}}, {"io", "socket"}}}}}};
    menus.write("doors.json", doors.dump());
    start({});
  }

  // The server, with `more` options.
  void start(const std::vector<std::string>& more) {
    server.reset();
    std::vector<std::string> args = {"--open",
                                     "--name",
                                     "Ada Caller",
                                     "--level",
                                     "5",
                                     "--menus",
                                     menus.path(),
                                     "--menu",
                                     "MAIN",
                                     "--state",
                                     state.path(),
                                     "--doors",
                                     menus.file("doors.json")};
    args.insert(args.end(), more.begin(), more.end());
    server = std::make_unique<test::ServeProcess>(args);
  }

  // A UTF-8 caller's telnet in a pane of its own, at the menu.
  std::unique_ptr<test::TmuxPane> call() {
    auto pane = std::make_unique<test::TmuxPane>(
        test::FindProgram("tmux"), "env LANG=C.UTF-8 " + test::FindProgram("telnet") +
                                       " 127.0.0.1 " + std::to_string(server->port()) +
                                       "; sleep 60");
    EXPECT_TRUE(pane->waitFor("Choose:")) << pane->capture() << server->log();
    return pane;
  }

  // The first number after "key=" in `text`; -1 when there is none.
  static int Number(const std::string& text, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(key + "=([0-9]+)"))) return -1;
    return std::stoi(match[1]);
  }

  static bool Gone(int pid) {
    for (int i = 0; i < 500; ++i) {
      if (kill(pid, 0) != 0 && errno == ESRCH &&
          !std::filesystem::exists("/proc/" + std::to_string(pid)))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  test::TempDir menus;
  test::TempDir state;
  std::unique_ptr<test::ServeProcess> server;
};

TEST_F(ServeDoors, ADoorInEachIoModeGreetsTakesTypingAndTheMenuComesBack) {
  struct Case {
    const char* name;
    const char* key;
    const char* door;
    const char* commType;  // DOOR32.SYS lines 1 and 2: what the door really gets
    const char* handle;
  } cases[] = {
      {"stdio", "D", "GREET", "0", "0"},
      {"socket", "S", "SOCKET", "2", "3"},
  };
  for (const Case& c : cases) {
    auto pane = call();
    pane->keys(c.key);
    // CP437 box corners and a block from the door, as their Unicode glyphs.
    ASSERT_TRUE(pane->waitFor("Hello, Ada Caller! ╔═╗█")) << "case " << c.name << "\n"
                                                          << pane->capture() << server->log();
    ASSERT_TRUE(pane->waitFor("Type a line:")) << "case " << c.name;
    pane->keys("hi there");
    EXPECT_TRUE(pane->waitFor("Type a line: hi there")) << "case " << c.name << pane->capture();
    pane->keys("Enter");
    const std::string ended = std::string("door=") + c.door + " status=0";
    ASSERT_TRUE(server->waitForLog(ended)) << "case " << c.name << "\n" << server->log();
    EXPECT_NE(server->log().find("end=exited"), std::string::npos) << server->log();
    // The menu is shown again, without the door's screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pane->capture().find("Hello, Ada") != std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(pane->waitFor("Stdio door")) << "case " << c.name << "\n" << pane->capture();
    EXPECT_EQ(pane->capture().find("Hello, Ada"), std::string::npos) << pane->capture();

    // The node's drop directory: private, and empty once the door has ended.
    const int node = Number(server->log().substr(server->log().rfind("event=door ")), "node");
    const std::string dir = state.file("nodes/" + std::to_string(node));
    EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "case " << c.name;

    pane->keys("G");
    EXPECT_TRUE(pane->waitFor("Connection closed by")) << pane->capture();
  }
}

// Regression guard: a caller who hangs up in a door that ignores TERM leaves neither it, nor its
// child, nor a zombie.
TEST_F(ServeDoors, AHangUpInADoorLeavesNoProcess) {
  auto pane = call();
  pane->keys("H");
  ASSERT_TRUE(pane->waitFor("ready pid=")) << pane->capture() << server->log();
  const std::string shown = pane->capture();
  const int pid = Number(shown, "pid");
  const int child = Number(shown, "child");
  ASSERT_GT(pid, 0) << shown;
  ASSERT_GT(child, 0) << shown;
  pane.reset();  // the client is gone with its tmux server
  EXPECT_TRUE(server->waitForLog("door=HANG status=137")) << server->log();
  EXPECT_NE(server->log().find("end=hangup"), std::string::npos) << server->log();
  EXPECT_TRUE(server->waitForLog("reason=hangup")) << server->log();
  EXPECT_TRUE(Gone(pid)) << "the door";
  EXPECT_TRUE(Gone(child)) << "the door's child";
  EXPECT_TRUE(server->running());
}

// A door's grandchild in a session of its own, ignoring HUP and TERM, its parent gone: when
// the server stops, it is gone too, in the door's cgroup and by the node's sweep alone.
TEST_F(ServeDoors, NothingADoorStartedOutlivesTheServer) {
  for (const bool cgroups : {true, false}) {
    const char* name = cgroups ? "cgroup" : "sweep";
    if (!cgroups) start({"--no-door-cgroups"});
    auto pane = call();
    pane->keys("E");
    ASSERT_TRUE(pane->waitFor("ready grandchild=")) << pane->capture() << server->log();
    const int grandchild = Number(pane->capture(), "grandchild");
    ASSERT_GT(grandchild, 0) << pane->capture();
    EXPECT_EQ(server->stop(10000), 0) << "case " << name << ": " << server->log();
    EXPECT_TRUE(Gone(grandchild)) << "case " << name << ": the door's grandchild is left";
    EXPECT_NE(server->log().find("door=ESCAPE"), std::string::npos) << server->log();
  }
}

// The drop file names the board and its sysop as serve was told, a record number of the
// caller's own; the node's drop directory holds this door's file alone, and nothing after.
TEST_F(ServeDoors, TheDropFileCarriesTheBoardAndTheDirectoryIsTheDoorsAlone) {
  start({"--board-name", "Test Board", "--sysop", "Jane Sysop"});
  struct Case {
    const char* name;
    const char* key;
    const char* door;
    const char* line;  // comm type and handle: the line the door really gets
  } cases[] = {{"stdio", "R", "DROP", "0|0"}, {"socket", "K", "DROPSOCK", "2|3"}};
  for (const Case& c : cases) {
    const std::string dir = state.file("nodes/1");
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    state.write("nodes/1/DOOR.SYS", "an earlier caller's\r\n");
    auto pane = call();
    pane->keys(c.key);
    ASSERT_TRUE(pane->waitFor(" end")) << pane->capture() << server->log();
    const std::string shown = pane->capture();
    EXPECT_NE(shown.find("files=DOOR32.SYS lines="), std::string::npos) << shown;
    // The line, the speed, the board, the record number (the node's under --open), the real
    // name and alias, the level, the time left, ANSI, the node.
    EXPECT_NE(shown.find(std::string("lines=") + c.line +
                         "|38400|Test Board|1|Ada Caller|Ada Caller|5|60|1|1 end"),
              std::string::npos)
        << "case " << c.name << ": " << shown;
    pane->keys("x");
    EXPECT_TRUE(server->waitForLog(std::string("door=") + c.door + " status=0")) << server->log();
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "case " << c.name << ": files left";
  }
}

TEST_F(ServeDoors, ADoorAtItsNodeLimitIsRefusedWithALine) {
  auto first = call();
  first->keys("H");
  ASSERT_TRUE(first->waitFor("ready pid=")) << first->capture() << server->log();
  auto second = call();
  second->keys("H");
  EXPECT_TRUE(second->waitFor("HANG is busy: 1 node runs it now. Try again later."))
      << second->capture() << server->log();
  EXPECT_TRUE(server->waitForLog("event=door-refused node=2 door=HANG reason=busy"))
      << server->log();
  // The menu stays: a key shows it again, and it still answers.
  second->keys("x");
  second->keys("G");
  EXPECT_TRUE(second->waitFor("Connection closed by")) << second->capture();
  const int pid = Number(first->capture(), "pid");
  first.reset();
  EXPECT_TRUE(server->waitForLog("door=HANG status=137")) << server->log();
  EXPECT_TRUE(Gone(pid)) << "pid " << pid;
}

TEST_F(ServeDoors, ADoorThatNeverExitsIsEndedAtItsTimeLimit) {
  auto pane = call();
  pane->keys("T");
  ASSERT_TRUE(pane->waitFor("ready pid=")) << pane->capture() << server->log();
  const std::string shown = pane->capture();
  // Its limit is 3 s (0.05 minutes).
  EXPECT_TRUE(pane->waitFor("Time is up for SHORT.", 15000)) << pane->capture() << server->log();
  EXPECT_TRUE(server->waitForLog("door=SHORT status=137")) << server->log();
  EXPECT_NE(server->log().find("end=time-limit"), std::string::npos) << server->log();
  EXPECT_TRUE(Gone(Number(shown, "pid")));
  EXPECT_TRUE(Gone(Number(shown, "child")));
  // The caller is still there, at the menu.
  pane->keys("x");
  pane->keys("G");
  EXPECT_TRUE(pane->waitFor("Connection closed by")) << pane->capture();
}

// The caller's window, and its changes, reach the door's pty (within the node's screen).
TEST_F(ServeDoors, WindowChangesReachTheDoorsPty) {
  test::TelnetClient caller(server->port(), 100, 30);
  ASSERT_TRUE(caller.waitFor("Choose:")) << caller.data() << server->log();
  caller.send("W");
  ASSERT_TRUE(caller.waitFor("size 100x30")) << caller.data() << server->log();
  caller.resize(90, 28);
  EXPECT_TRUE(caller.waitFor("size 90x28")) << caller.data();
  caller.close();
  EXPECT_TRUE(server->waitForLog("door=WINCH")) << server->log();
}

// On a paced line the door's screen comes as the modem speed lets it: what is left behind is
// caught up from the local screen, which the door's bytes drew too (a space at the end of a
// line may come as a cursor move).
TEST_F(ServeDoors, APacedLineCarriesTheDoor) {
  start({"--pace", "9600"});
  test::TelnetClient caller(server->port());
  ASSERT_TRUE(caller.waitFor("Choose:")) << caller.data() << server->log();
  const size_t before = caller.data().size();
  caller.send("D");
  ASSERT_TRUE(caller.waitForAfter(before, "Hello, Ada Caller! \xC9\xCD\xBB\xDB")) << caller.data();
  ASSERT_TRUE(caller.waitForAfter(before, "Type a line:")) << caller.data();
  caller.send("ok\r");
  EXPECT_TRUE(caller.waitForAfter(before, "ok")) << caller.data();
  EXPECT_TRUE(server->waitForLog("door=GREET status=0")) << server->log();
  EXPECT_TRUE(caller.waitForAfter(before, "Choose:")) << "the menu again: " << caller.data();
}

// Regression: on a slow line, a door's escape sequence that came in two writes was cut between
// them, and the catch-up of the second landed inside the first's half.
TEST_F(ServeDoors, ACatchUpNeverLandsInsideADoorsSequence) {
  start({"--pace", "300"});
  test::TelnetClient caller(server->port());
  ASSERT_TRUE(caller.waitFor("Choose:", 20000)) << caller.data() << server->log();
  const size_t before = caller.data().size();
  caller.send("Y");
  ASSERT_TRUE(caller.waitForAfter(before, "RED", 20000)) << caller.data();
  const std::string seen = caller.data().substr(before);
  const size_t half = seen.find("\x1b[3");
  ASSERT_NE(half, std::string::npos) << seen;
  EXPECT_EQ(seen.compare(half, 9, "\x1b[31mRED"), 0) << "the sequence was cut: " << seen;
  caller.close();
}

// A door the doors file does not name is told in one line, and the menu stays.
TEST_F(ServeDoors, AMissingDoorIsToldAndTheMenuStays) {
  test::TelnetClient caller(server->port());
  ASSERT_TRUE(caller.waitFor("Choose:")) << caller.data() << server->log();
  caller.send("N");
  EXPECT_TRUE(caller.waitFor("That option leads nowhere: there is no door NOPE.  Press a key."))
      << caller.data();
  EXPECT_TRUE(server->waitForLog("event=door-refused node=1 door=NOPE reason=missing"))
      << server->log();
  const size_t before = caller.data().size();
  caller.send("x");
  EXPECT_TRUE(caller.waitForAfter(before, "Choose:")) << caller.data();
}

// Every action that leads nowhere is logged once at start, the server starting all the same, and
// again when a caller meets it.
TEST_F(ServeDoors, ActionsThatLeadNowhereAreLoggedAtStartAndWhenMet) {
  EXPECT_TRUE(server->waitForLog(
      "event=action-nowhere menu=MAIN hotkey=N action=\"door NOPE\" why=\"the doors file names no "
      "door NOPE\""))
      << server->log();
  EXPECT_TRUE(server->waitForLog("event=action-nowhere menu=MAIN hotkey=M action=\"menu NOWHERE\""))
      << server->log();
  test::TelnetClient caller(server->port());
  ASSERT_TRUE(caller.waitFor("Choose:")) << caller.data() << server->log();
  caller.send("M");
  EXPECT_TRUE(caller.waitFor("That option leads nowhere: there is no menu NOWHERE."))
      << caller.data();
  EXPECT_TRUE(server->waitForLog("event=action-refused node=1 action=\"menu NOWHERE\" why="))
      << server->log();
  const std::string log = server->log();
  size_t warnings = 0;
  for (size_t at = log.find("event=action-nowhere"); at != std::string::npos;
       at = log.find("event=action-nowhere", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2u) << log;
}

// The sample menus are a small tree: files and back, the bulletins, the chat door, goodbye.
TEST(ServeSampleTree, FilesAndBackBulletinsTheDoorAndGoodbye) {
  test::TempDir state;
  test::ServeProcess server({"--open", "--menus", test::BuildPath("samples/menus"), "--menu",
                             "MAIN", "--state", state.path(), "--doors",
                             test::BuildPath("samples/doors.json")});
  test::TelnetClient caller(server.port());
  const auto step = [&](const std::string& keys, const std::string& then) {
    const size_t before = caller.data().size();
    caller.send(keys);
    return caller.waitForAfter(before, then);
  };
  ASSERT_TRUE(caller.waitFor("Main menu")) << caller.data() << server.log();
  EXPECT_TRUE(step("F", "[L] List files")) << caller.data();
  EXPECT_TRUE(step("Q", "Main menu")) << caller.data();
  EXPECT_TRUE(step("B", "Bulletins")) << caller.data();
  EXPECT_TRUE(step("x", "Main menu")) << caller.data();
  EXPECT_TRUE(step("C", "Hello, Guest!")) << caller.data() << server.log();
  EXPECT_TRUE(step("hi\r", "The sysop will read: hi")) << caller.data();
  EXPECT_TRUE(step("x", "Main menu")) << caller.data();
  EXPECT_TRUE(server.waitForLog("event=door node=1 door=CHAT status=0")) << server.log();
  EXPECT_TRUE(step("G", "Thanks for calling. Goodbye!")) << caller.data();
  EXPECT_TRUE(caller.waitClosed()) << caller.data();
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=quit")) << server.log();
}

// A doors file with a fault stops serve at its start, in one line naming the door.
TEST(ServeDoorsFile, AFaultStopsTheServerInOneLine) {
  test::TempDir dir;
  dir.write("MAIN.PBM", std::string(315, '\0'));
  struct Case {
    const char* name;
    std::string json;
    const char* error;
  } cases[] = {
      {"not JSON", "{\"doors\": ", "not JSON"},
      {"a missing program", R"({"doors": {"LORD": {"command": ["/no/such/lord"]}}})",
       "door LORD: the program /no/such/lord is missing"},
      {"an unknown drop file kind",
       R"({"doors": {"LORD": {"command": [")" + test::TestDoorPath() +
           R"("], "dropfile": "chain.txt"}}})",
       "door LORD: \"dropfile\" \"chain.txt\" is none of"},
  };
  for (const Case& c : cases) {
    dir.write("doors.json", c.json);
    const auto result =
        test::RunLightbar({"serve", "--open", "--menus", dir.path(), "--menu", "MAIN", "--port",
                           "0", "--doors", dir.file("doors.json"), "--state", dir.file("state")});
    EXPECT_EQ(result.status, 1) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos)
        << "case " << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
        << "case " << c.name << ": " << result.err;
  }
}

}  // namespace
