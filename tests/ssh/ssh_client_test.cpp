// `lightbar serve` through the OpenSSH client: in a tmux pane as a caller, and asked to run a
// command, which the board refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"
#include "telnet/raw_client.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"

namespace {

std::vector<std::string> SshOptions(uint16_t port) {
  return {"-F", "/dev/null",
          "-o", "StrictHostKeyChecking=no",
          "-o", "UserKnownHostsFile=/dev/null",
          "-o", "LogLevel=ERROR",
          "-o", "BatchMode=yes",
          "-p", std::to_string(port)};
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& word : words) line += word + " ";
  return line;
}

// A user of the base logs in with the password in the SSH handshake, then uses the menu.
TEST(ServeSsh, TheOpenSshClientLogsInMovesTheHighlightAndSelects) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"ssh", "openssh-client"}, {"tmux", "tmux"}}));
  const std::string ssh = test::FindProgram("ssh");
  const std::string tmux = test::FindProgram("tmux");
  test::ServeMenus dirs;
  test::TempDir state;
  test::AddUser(state, "alice", "s3cret words");
  test::ServeProcess server({"--menus", dirs.menus.path(), "--menu", "MAIN", "--ssh-port", "0",
                             "--state", state.path(), "--no-first-highlight"});
  const uint16_t port = server.portOf("ssh");
  ASSERT_NE(port, 0) << server.log();
  std::vector<std::string> options = SshOptions(port);
  options[9] = "BatchMode=no";  // the password is typed at the client's prompt
  // The pane stays after ssh ends, to show how it ended.
  test::TmuxPane pane(tmux,
                      ssh + " " + Joined(options) + "alice@127.0.0.1; echo ssh-ended-$?; sleep 60");
  ASSERT_TRUE(pane.waitFor("password:")) << pane.capture() << server.log();
  pane.keys("wrong");
  pane.keys("Enter");
  ASSERT_TRUE(server.waitForLog("event=login-failed node=1")) << server.log();
  ASSERT_TRUE(pane.waitFor("Permission denied, please try again.")) << pane.capture();
  pane.keys("s3cret words");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << server.log();
  EXPECT_TRUE(server.waitForLog("event=login node=1 user=alice")) << server.log();
  EXPECT_EQ(server.log().find("s3cret"), std::string::npos) << "no password in the log";
  EXPECT_NE(pane.capture().find(test::ServeMenus::FirstOption(1)), std::string::npos);
  test::ExpectTheHighlightMovesAndSelects(pane);
  pane.keys("q");
  // The shell's end as the client sees it: the exit status 0, not a lost connection (255).
  EXPECT_TRUE(pane.waitFor("ssh-ended-0")) << pane.capture();
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 ")) << server.log();
  EXPECT_NE(server.log().find("event=connect node=1 transport=ssh peer=127.0.0.1:"),
            std::string::npos)
      << server.log();
  EXPECT_TRUE(server.running());
}

// Over SSH the caller's terminal (tmux here) is asked for mouse reports while the menu waits,
// and a click's report through the SSH channel chooses the option under it; the reports are
// stopped before the pause.
TEST(ServeSsh, AClickOverSshChoosesTheOptionUnderIt) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"ssh", "openssh-client"}, {"tmux", "tmux"}}));
  const std::string ssh = test::FindProgram("ssh");
  const std::string tmux = test::FindProgram("tmux");
  test::ServeMenus dirs;
  test::ServeProcess server(
      {"--open", "--menus", dirs.menus.path(), "--menu", "MAIN", "--ssh-port", "0"});
  const uint16_t port = server.portOf("ssh");
  ASSERT_NE(port, 0) << server.log();
  test::TmuxPane pane(tmux, ssh + " " + Joined(SshOptions(port)) + "guest@127.0.0.1; sleep 60");
  ASSERT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << server.log();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pane.format("#{mouse_sgr_flag}#{mouse_standard_flag}") != "11" &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(pane.format("#{mouse_sgr_flag}#{mouse_standard_flag}"), "11");
  pane.bytes("\x1b[<0;5;2M\x1b[<0;5;2m");
  ASSERT_TRUE(pane.waitFor("Selected: M  Messages")) << pane.capture() << server.log();
  EXPECT_EQ(pane.format("#{mouse_sgr_flag}#{mouse_standard_flag}"), "00");
  pane.keys("q");
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 ")) << server.log();
}

TEST(ServeSsh, NoCommandOfTheCallersIsRun) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"ssh", "openssh-client"}}));
  const std::string ssh = test::FindProgram("ssh");
  test::ServeMenus dirs;
  test::TempDir state;
  // An open board: any name, no password; still no command.
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN", "--ssh-port",
                             "0", "--state", state.path()});
  const uint16_t port = server.portOf("ssh");
  ASSERT_NE(port, 0) << server.log();
  const std::string marker = state.file("ran");
  struct Case {
    const char* name;
    std::vector<std::string> extra;  // before the destination
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"a command", {}, {"touch", marker}},
      {"ls", {}, {"ls", "/"}},
      {"a subsystem", {"-s"}, {"sftp"}},
      {"a shell without a pty", {"-T"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = SshOptions(port);
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("guest@127.0.0.1");
    args.insert(args.end(), c.command.begin(), c.command.end());
    const auto result = test::RunProgram(ssh, args);
    EXPECT_NE(result.status, 0) << "case " << c.name << ": " << result.out << result.err;
    EXPECT_NE(result.err.find("request failed"), std::string::npos)
        << "case " << c.name << ": " << result.err;
    EXPECT_EQ(result.out.find("bin"), std::string::npos) << "case " << c.name << ": " << result.out;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(server.running());
  // Each refusal is in the log, with what was asked for.
  for (const char* request : {"exec", "subsystem"})
    EXPECT_TRUE(
        server.waitForLog(std::string(" reason=request request=") + request + " transport=ssh "))
        << request << "\n"
        << server.log();
}

// An SSH client that never gets through the handshake is dropped at the login deadline.
TEST(ServeSsh, TheHandshakeEndsAtTheLoginDeadline) {
  test::ServeMenus dirs;
  test::TempDir state;
  test::AddUser(state, "alice", "s3cret");
  test::ServeProcess server({"--menus", dirs.menus.path(), "--menu", "MAIN", "--ssh-port", "0",
                             "--state", state.path(), "--login-timeout", "2"});
  const uint16_t port = server.portOf("ssh");
  ASSERT_NE(port, 0) << server.log();
  const auto start = std::chrono::steady_clock::now();
  test::RawClient client(port, "127.0.8.10");
  client.send("SSH-2.0-slow\r\n");
  EXPECT_TRUE(client.closedAfter(6000)) << server.log();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 ")) << server.log();
}

}  // namespace
