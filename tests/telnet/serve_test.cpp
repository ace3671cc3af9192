// `build/lightbar serve` with real sockets: node processes, hang-ups, refusals, signals.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/run_program.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

using namespace std::string_view_literals;
using test::ServeMenus;

std::vector<std::string> ServeArgs(const ServeMenus& dirs, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--open", "--menus",        dirs.menus.path(),  "--menu",
                                   "MAIN",   "--dump-screens", dirs.screens.path()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string Cells(const std::string& attr, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += attr;
  return out;
}

void Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(ServeCommand, RefusesBadOptions) {
  ServeMenus dirs;
  const std::string menus = dirs.menus.path();
  // serve on the menus with a free port, then `more`.
  auto serve = [&menus](std::vector<std::string> more) {
    std::vector<std::string> args = {"serve", "--menus", menus, "--menu", "MAIN", "--port", "0"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"no port", {"serve", "--menus", menus, "--menu", "MAIN"}, 2, "--port"},
      {"speed 0", serve({"--speed", "0"}), 2, "--speed"},
      {"no menu file", {"serve", "--menus", menus, "--menu", "NONE", "--port", "0"}, 2, "NONE.PBM"},
      {"a node number", serve({"--node", "2"}), 2, "--node"},
      {"no nodes", serve({"--max-nodes", "0"}), 2, "--max-nodes"},
      {"too many nodes", serve({"--max-nodes", "801"}), 2, "--max-nodes"},
      {"no lull", serve({"--line-lull", "0"}), 2, "--line-lull"},
      {"nodes past 800", serve({"--first-node", "790"}), 2, "past node 800"},
      {"a connect limit without seconds", serve({"--connect-limit", "10"}), 2, "--connect-limit"},
      {"a load balancer by name", serve({"--proxy-from", "lb.local"}), 2, "--proxy-from"},
      {"a log nowhere", serve({"--open", "--log", menus + "/x/y.log"}), 1, "--log"},
      {"a host name", serve({"--open", "--listen", "x.y"}), 1, "numeric address"},
      {"screens nowhere", serve({"--dump-screens", menus + "/x"}), 2, "--dump-screens"},
      {"no module", serve({"--module", menus + "/x.pex"}), 1, "cannot load module"},
  };
  for (const auto& c : cases) {
    const auto result = test::RunLightbar(c.args);
    EXPECT_EQ(result.status, c.status) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "case " << c.name << ": " << result.err;
  }
  const auto help = test::RunLightbar({"serve", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--max-nodes"), std::string::npos);
}

TEST(ServeCommand, APortInUseIsAFailure) {
  ServeMenus dirs;
  test::ServeProcess server(ServeArgs(dirs));
  const auto second = test::RunLightbar({"serve", "--open", "--menus", dirs.menus.path(), "--menu",
                                         "MAIN", "--port", std::to_string(server.port())});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;
}

TEST(ServeCommand, CallersGetTheLowestFreeNodeAndTheRestAreRefused) {
  ServeMenus dirs;
  test::ServeProcess server(ServeArgs(dirs, {"--max-nodes", "2"}));
  test::TelnetClient first(server.port());
  ASSERT_TRUE(first.waitFor(ServeMenus::FirstOption(1))) << first.data();
  test::TelnetClient second(server.port());
  ASSERT_TRUE(second.waitFor(ServeMenus::FirstOption(2))) << second.data();

  test::TelnetClient third(server.port());
  EXPECT_TRUE(third.waitFor("All nodes are busy, please call again later.\r\n")) << third.data();
  EXPECT_TRUE(third.waitClosed());

  first.close();
  ASSERT_TRUE(server.waitForLog("event=disconnect node=1 reason=hangup")) << server.log();
  ASSERT_TRUE(server.waitForNodes(1));
  test::TelnetClient fourth(server.port());
  EXPECT_TRUE(fourth.waitFor(ServeMenus::FirstOption(1))) << fourth.data();
  EXPECT_TRUE(server.running());
}

// The caller's keys from the socket: an escape sequence split over two segments is one Down (the
// first lights the first option, the second moves on); a hang-up in the middle of a call ends
// that node cleanly and no other. The line's lull is long, so that the pause between the two
// segments stays far inside it on a loaded machine too.
TEST(ServeCommand, SocketCallerMovesTheHighlightAndHangsUpMidCall) {
  ServeMenus dirs;
  test::ServeProcess server(ServeArgs(dirs, {"--line-lull", "3000", "--no-first-highlight"}));
  test::TelnetClient first(server.port());
  ASSERT_TRUE(first.waitFor("Goodbye")) << first.data();
  test::TelnetClient second(server.port());
  ASSERT_TRUE(second.waitFor("Goodbye")) << second.data();

  for (int down = 0; down < 2; ++down) {
    first.waitQuiet(100);
    const size_t before = first.data().size();
    first.send("\x1b");
    Pause(30);
    first.send("[B");
    first.waitQuiet();
    EXPECT_GT(first.data().size(), before) << "no repaint after Down " << down + 1;
  }
  first.close();
  const auto left = dirs.waitForScreen(1);
  ASSERT_FALSE(left.is_null()) << server.log();
  EXPECT_EQ(ServeMenus::RowAttrs(left, 1), Cells("07", 20));
  EXPECT_EQ(ServeMenus::RowAttrs(left, 2), Cells("17", 20));
  EXPECT_EQ(ServeMenus::RowAttrs(left, 3), Cells("07", 20));
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=hangup")) << server.log();

  // The other caller goes on, and so does the server.
  second.send("\x1b[B\x1b[B\x1b[B");
  second.waitQuiet();
  second.close();
  const auto other = dirs.waitForScreen(2);
  ASSERT_TRUE(server.waitForNodes(0));
  ASSERT_FALSE(other.is_null()) << server.log();
  EXPECT_EQ(ServeMenus::RowAttrs(other, 3, 1), "17");
  EXPECT_EQ(ServeMenus::RowAttrs(other, 2, 1), "07");
  test::TelnetClient third(server.port());
  EXPECT_TRUE(third.waitFor(ServeMenus::FirstOption(1))) << third.data();
}

// A caller sees the lightbar at once: the first option has the bar before any key, unless the
// sysop asks for the old first view; a Down then moves it on.
TEST(ServeCommand, TheFirstViewHasTheBarOnTheFirstOption) {
  struct Case {
    const char* name;
    std::vector<std::string> more;
    const char* keys;
    int barRow;  // 0: no bar
  } cases[] = {
      {"by default", {}, "", 1},
      {"and Down moves it", {}, "\x1b[B", 2},
      {"--no-first-highlight", {"--no-first-highlight"}, "", 0},
      {"--arg wins", {"--arg", "G"}, "", 3},
  };
  for (const auto& c : cases) {
    ServeMenus dirs;
    test::ServeProcess server(ServeArgs(dirs, c.more));
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Goodbye")) << "case " << c.name << ": " << caller.data();
    caller.waitQuiet(100);
    if (*c.keys) {
      caller.send(c.keys);
      caller.waitQuiet(100);
    }
    caller.close();
    const auto left = dirs.waitForScreen(1);
    ASSERT_FALSE(left.is_null()) << "case " << c.name << ": " << server.log();
    for (int row = 1; row <= 3; ++row)
      EXPECT_EQ(ServeMenus::RowAttrs(left, row), Cells(row == c.barRow ? "17" : "07", 20))
          << "case " << c.name << " row " << row;
  }
}

// A click inside an option's block chooses it as its hotkey would, in either form of report;
// the terminal is asked for reports only while the menu waits: they are stopped before the
// pause shows the choice, and a click at the pause is no key. A click outside every block, a
// right click and a release choose nothing.
TEST(ServeCommand, AClickChoosesTheOptionUnderIt) {
  const std::string on = "\x1b[?1000;1006h";
  const std::string off = "\x1b[?1000;1006l";
  struct Case {
    const char* name;
    std::string clicks;
  } cases[] = {
      {"SGR", "\x1b[<0;30;4M\x1b[<0;30;4m\x1b[<2;5;3M\x1b[<0;5;2m\x1b[<0;5;2M\x1b[<0;5;2m"},
      {"X10", std::string("\x1b[M ") + char(32 + 30) + char(32 + 4) + "\x1b[M \x25\x22"},
  };
  for (const auto& c : cases) {
    ServeMenus dirs;
    test::ServeProcess server(ServeArgs(dirs));
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Goodbye")) << "case " << c.name << ": " << caller.data();
    caller.waitQuiet(100);
    const size_t asked = caller.data().find(on);
    ASSERT_NE(asked, std::string::npos) << "case " << c.name;
    caller.send(c.clicks);
    ASSERT_TRUE(caller.waitFor("Selected: M  Messages"))
        << "case " << c.name << ": " << caller.data();
    const size_t stopped = caller.data().find(off, asked);
    ASSERT_NE(stopped, std::string::npos) << "case " << c.name;
    EXPECT_LT(stopped, caller.data().find("Selected: M")) << "case " << c.name;
    // At the pause a click is no key: the menu does not come again.
    caller.waitQuiet(100);
    const size_t before = caller.data().size();
    caller.send("\x1b[<0;5;1M\x1b[<0;5;1m");
    caller.waitQuiet(300);
    EXPECT_EQ(caller.data().find("Goodbye", before), std::string::npos) << "case " << c.name;
    caller.send("q");
    EXPECT_TRUE(caller.waitClosed()) << "case " << c.name;
  }
}

// At the pause after a choice the caller-input stage drops what the menu would drop: a function
// key or an Alt key there is no key; a cursor key is one, and shows the menu again.
TEST(ServeCommand, AtThePauseAKeyWithoutAFormIsDroppedWhole) {
  ServeMenus dirs;
  test::ServeProcess server(ServeArgs(dirs));
  test::TelnetClient caller(server.port());
  ASSERT_TRUE(caller.waitFor("Goodbye")) << caller.data();
  caller.waitQuiet(100);
  caller.send("\r");  // the bar stands on the first option
  ASSERT_TRUE(caller.waitFor("Selected: F")) << caller.data();
  caller.waitQuiet(100);
  const size_t paused = caller.data().size();
  caller.send("\x1b[21~\x1b\x1b[C\x1bq");
  caller.waitQuiet(300);
  EXPECT_EQ(caller.data().find("Goodbye", paused), std::string::npos) << caller.data();
  EXPECT_FALSE(caller.closedByServer());  // the Alt-q is no quit key
  caller.send("\x1b[1;5B");
  EXPECT_TRUE(caller.waitForAfter(paused, "Goodbye")) << caller.data();
}

// A caller dropped for idling is not left with a terminal that reports the mouse.
TEST(ServeCommand, MouseReportsAreStoppedBeforeAnIdleCallerIsDropped) {
  ServeMenus dirs;
  test::ServeProcess server(ServeArgs(dirs, {"--idle-timeout", "1"}));
  test::TelnetClient caller(server.port());
  ASSERT_TRUE(caller.waitFor("Goodbye")) << caller.data();
  ASSERT_TRUE(caller.waitClosed(10000)) << caller.data();
  const size_t on = caller.data().find("\x1b[?1000;1006h");
  ASSERT_NE(on, std::string::npos) << caller.data();
  EXPECT_NE(caller.data().find("\x1b[?1000;1006l", on), std::string::npos) << caller.data();
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=idle")) << server.log();
}

// Enter from a telnet client is CR NUL or CR LF: one key, so the choice is shown and the host
// waits in its pause; Q there ends the call and the connection.
TEST(ServeCommand, EnterSelectsOnceAndQuitHangsUp) {
  ServeMenus dirs;
  test::ServeProcess server(ServeArgs(dirs, {"--no-first-highlight"}));
  for (const auto enter : {"\r\0"sv, "\r\n"sv}) {
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Goodbye")) << caller.data();
    caller.send("\x1b[B\x1b[B");
    caller.waitQuiet(100);
    caller.send(enter);
    ASSERT_TRUE(caller.waitFor("Selected: M  Messages")) << caller.data();
    caller.waitQuiet();
    const std::string tail = caller.data().substr(caller.data().find("Selected: M"));
    EXPECT_EQ(tail.find("Goodbye"), std::string::npos) << "the menu came again: " << tail;
    caller.send("q");
    EXPECT_TRUE(caller.waitClosed()) << caller.data();
  }
  EXPECT_TRUE(server.running());
}

// Edit mode opens only with extended keys of the local keyboard; a caller sends bytes, and
// nothing they send makes the host write a file.
TEST(ServeCommand, CallersNeverReachEditModeNorWriteFiles) {
  ServeMenus dirs;
  const std::string highlights = dirs.menus.read("MAIN.GLM");
  test::ServeProcess server(ServeArgs(dirs));
  test::TelnetClient caller(server.port());
  ASSERT_TRUE(caller.waitFor("Goodbye")) << caller.data();
  for (const char* keys : {"\x1b"
                           "f",
                           "\x1bg", "\x1b[20~", "\x1b[21~", "\x1bOP", "\x1bOQ", "\xe0", "\x7f",
                           "\x1b[C", "\x1b[D", "\x1b[A", "\x1b[H", "\x1b[K"}) {
    caller.send(keys);
    Pause(5);
  }
  caller.waitQuiet();
  caller.close();
  ASSERT_FALSE(dirs.waitForScreen(1).is_null());
  EXPECT_EQ(dirs.menus.read("MAIN.GLM"), highlights);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dirs.menus.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);
}

TEST(ServeCommand, SigtermAndSigintStopTheServerAndItsNodes) {
  for (const int signal : {SIGTERM, SIGINT}) {
    ServeMenus dirs;
    test::ServeProcess server(ServeArgs(dirs));
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Goodbye")) << caller.data();
    EXPECT_EQ(server.stop(5000, signal), 0) << "signal " << signal << ": " << server.log();
    EXPECT_TRUE(caller.waitClosed(3000)) << "signal " << signal;
    EXPECT_NE(server.log().find("event=disconnect node=1 reason=shutdown "), std::string::npos)
        << "signal " << signal << ": " << server.log();
  }
}

}  // namespace
