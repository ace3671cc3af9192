// `lightbar serve` through a real telnet client (Debian's inetutils telnet) in a tmux pane.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"

namespace {

TEST(ServeTelnet, ARealTelnetClientMovesTheHighlightAndSelects) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  const std::string telnet = test::FindProgram("telnet");
  const std::string tmux = test::FindProgram("tmux");
  test::ServeMenus dirs;
  test::ServeProcess server(
      {"--open", "--menus", dirs.menus.path(), "--menu", "MAIN", "--no-first-highlight"});
  // The pane stays after telnet ends, to show how it ended.
  test::TmuxPane pane(tmux, telnet + " 127.0.0.1 " + std::to_string(server.port()) + "; sleep 60");
  ASSERT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << server.log();
  EXPECT_NE(pane.capture().find(test::ServeMenus::FirstOption(1)), std::string::npos);
  test::ExpectTheHighlightMovesAndSelects(pane);
  pane.keys("q");
  EXPECT_TRUE(pane.waitFor("Connection closed by")) << pane.capture();
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=quit")) << server.log();
  EXPECT_TRUE(server.running());
}

// The login through a real telnet client: neither password is echoed, a wrong one is refused
// and the right one leads to the menu.
TEST(ServeTelnet, ARealTelnetClientLogsInWithNothingEchoed) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  const std::string telnet = test::FindProgram("telnet");
  const std::string tmux = test::FindProgram("tmux");
  test::ServeMenus dirs;
  test::TempDir state;
  test::AddUser(state, "alice", "s3cret words");
  test::ServeProcess server(
      {"--menus", dirs.menus.path(), "--menu", "MAIN", "--state", state.path()});
  test::TmuxPane pane(tmux, telnet + " 127.0.0.1 " + std::to_string(server.port()) + "; sleep 60");
  ASSERT_TRUE(pane.waitFor("Name:")) << pane.capture() << server.log();
  pane.keys("alice");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Password:")) << pane.capture();
  pane.keys("guessed");
  pane.keys("Enter");
  ASSERT_TRUE(server.waitForLog("event=login-failed node=1")) << server.log();
  ASSERT_TRUE(pane.waitFor("Wrong name or password.")) << pane.capture();
  // The name is asked for again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pane.capture().rfind("Name:") < pane.capture().find("Wrong name") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pane.keys("alice");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Password:")) << pane.capture();
  pane.keys("s3cret words");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << server.log();
  EXPECT_TRUE(server.waitForLog("event=login node=1 user=alice")) << server.log();
  const std::string seen = pane.capture();
  EXPECT_EQ(seen.find("s3cret"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("guessed"), std::string::npos) << seen;
  EXPECT_EQ(server.log().find("s3cret"), std::string::npos) << server.log();
}

// A UTF-8 terminal, as most callers have today: the probe finds it, and the screen file's box
// drawing arrives as box drawing, not as mojibake.
TEST(ServeTelnet, AUtf8TerminalShowsTheBoxGlyphsAndTheHighlightMoves) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  const std::string telnet = test::FindProgram("telnet");
  const std::string tmux = test::FindProgram("tmux");
  test::ServeProcess server({"--open", "--menus", test::BuildPath("samples/menus"), "--menu",
                             "MAIN", "--no-first-highlight"});
  test::TmuxPane pane(tmux, "env LANG=C.UTF-8 " + telnet + " 127.0.0.1 " +
                                std::to_string(server.port()) + "; sleep 60");
  ASSERT_TRUE(pane.waitFor("Message areas")) << pane.capture() << server.log();
  // The terminal type that the telnet client names (the pane's TERM) is logged beside it.
  EXPECT_TRUE(server.waitForLog("event=terminal node=1 encoding=utf8 cols=80 rows=25 type="))
      << server.log();
  const std::string screen = pane.capture();
  EXPECT_NE(screen.find("\u2554\u2550\u2550"), std::string::npos) << screen;  // the frame's corner
  EXPECT_NE(screen.find("\u250c\u2500 Messages \u2500"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\xc3"), std::string::npos) << screen;  // no CP437 bytes read as Latin-1
  // Down lights the first option, a box's row; the next Down moves it elsewhere.
  pane.keys("Down");
  EXPECT_TRUE(pane.waitForRow(6, "44m")) << pane.capture(true);
  EXPECT_NE(pane.row(6).find("\u2502"), std::string::npos) << pane.row(6);
  pane.keys("Down");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pane.row(6).find("44m") != std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pane.row(6).find("44m"), std::string::npos) << pane.capture(true);
  EXPECT_NE(pane.capture(true).find("44m"), std::string::npos) << pane.capture(true);
}

}  // namespace
