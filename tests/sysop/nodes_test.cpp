// The sysop's hand on a running server, through its control socket: the node table, say, end
// and watch (in a tmux pane, as a sysop runs it), and what the socket refuses.
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

using test::ServeMenus;

// A server on the test's menus with a state directory of its own; every caller is Alice, or
// with a `user` of the base (name, password) callers log in.
struct Board {
  using User = std::pair<std::string, std::string>;
  explicit Board(std::vector<std::string> more = {}, std::optional<User> user = std::nullopt)
      : userAdded([&] {
          if (user) test::AddUser(state, user->first, user->second);
          return true;
        }()),
        server([&] {
          const bool open = !user;
          std::vector<std::string> args = {"--menus", dirs.menus.path(), "--menu",
                                           "MAIN",    "--state",         state.path()};
          if (open) args.insert(args.end(), {"--open", "--name", "Alice"});
          args.insert(args.end(), more.begin(), more.end());
          return args;
        }()) {}
  test::ProgramResult nodes(std::vector<std::string> args) const {
    args.insert(args.begin(), "nodes");
    args.insert(args.end(), {"--state", state.path()});
    return test::RunLightbar(args);
  }
  std::string socketPath() const { return state.file("control.sock"); }

  ServeMenus dirs;
  test::TempDir state;
  bool userAdded;
  test::ServeProcess server;
};

// The server's answer to `bytes` sent raw on the control socket; `close` shuts the sending side
// after them.
std::string RawRequest(const std::string& path, const std::string& bytes, bool closeAfter) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return "no connection: " + std::string(std::strerror(errno));
  }
  ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  (void)sent;
  if (closeAfter) shutdown(socket, SHUT_WR);
  std::string answer;
  char buffer[256];
  ssize_t n = 0;
  while ((n = recv(socket, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, n);
  ::close(socket);
  return answer;
}

TEST(SysopNodes, TheTableSaysWhoIsOnAndWhere) {
  Board board;
  const auto empty = board.nodes({});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("server " + board.state.path()), std::string::npos) << empty.out;
  EXPECT_NE(empty.out.find("0 busy, 32 free"), std::string::npos) << empty.out;

  test::TelnetClient caller(board.server.port(), 90, 30);
  ASSERT_TRUE(caller.waitFor(ServeMenus::FirstOption(1)));
  const auto listed = board.nodes({"--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const nlohmann::json node = nlohmann::json::parse(listed.out);
  EXPECT_EQ(node["node"], 1);
  EXPECT_EQ(node["user"], "Alice");
  EXPECT_EQ(node["transport"], "telnet");
  EXPECT_EQ(node["where"], "menu MAIN");
  EXPECT_EQ(node["cols"], 90);
  EXPECT_EQ(node["rows"], 30);
  EXPECT_EQ(node["server"], board.state.path());
  EXPECT_GT(node["bytes_out"].get<uint64_t>(), 0u);
  const auto text = board.nodes({});
  EXPECT_NE(text.out.find("1 busy, 31 free"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Alice"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("90x30"), std::string::npos) << text.out;
  // A word to every caller, cut to the caller's window (a column short of it).
  const std::string word(150, 'w');
  const auto toAll = board.nodes({"say", "all", word});
  EXPECT_EQ(toAll.status, 0) << toAll.err;
  EXPECT_NE(toAll.out.find("said to 1 nodes"), std::string::npos) << toAll.out;
  ASSERT_TRUE(caller.waitFor(std::string(88, 'w')));
  EXPECT_EQ(caller.data().find(std::string(89, 'w')), std::string::npos);
  ASSERT_TRUE(board.server.waitForLog("event=sysop action=say node=all nodes=1"));
  // The caller's pause after a choice is where it is now.
  caller.send("M");
  ASSERT_TRUE(caller.waitFor("Press Q to quit"));
  EXPECT_NE(board.nodes({}).out.find("pause"), std::string::npos);
  caller.send("Q");
  ASSERT_TRUE(caller.waitClosed());
  ASSERT_TRUE(board.server.waitForLog("event=disconnect node=1 reason=quit")) << board.server.log();
  EXPECT_NE(board.nodes({}).out.find("0 busy"), std::string::npos);
}

// In a tmux pane the sysop watches node 1: the say over the caller's bottom row comes and goes
// with the caller's key, and the end of the call ends the watch with a line.
TEST(SysopNodes, AWatchedCallerIsToldAWordAndEnded) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"tmux", "tmux"}}));
  Board board;
  test::TelnetClient caller(board.server.port());
  ASSERT_TRUE(caller.waitFor(ServeMenus::FirstOption(1)));
  test::TmuxPane pane(test::FindProgram("tmux"), "env LANG=C.UTF-8 " + test::BuildPath("lightbar") +
                                                     " nodes watch 1 --state " +
                                                     board.state.path() + "; sleep 60");
  ASSERT_TRUE(pane.waitFor(ServeMenus::FirstOption(1))) << pane.capture();
  ASSERT_TRUE(board.server.waitForLog("event=sysop action=watch node=1"));

  const auto said = board.nodes({"say", "1", "The board goes down at noon"});
  ASSERT_EQ(said.status, 0) << said.err;
  ASSERT_TRUE(caller.waitFor("The board goes down at noon"));
  ASSERT_TRUE(pane.waitForRow(25, "The board goes down at noon")) << pane.capture();
  caller.send(" ");  // the next key takes it off: the row as it was
  // Waits on the pane until the row no longer shows it.
  for (int i = 0; i < 100 && pane.row(25).find("noon") != std::string::npos; ++i)
    pane.waitFor("never there", 50);
  EXPECT_EQ(pane.row(25).find("noon"), std::string::npos) << pane.capture();

  const auto ended = board.nodes({"end", "1", "--say", "Closing for the night"});
  ASSERT_EQ(ended.status, 0) << ended.err;
  EXPECT_TRUE(caller.waitFor("Closing for the night"));
  EXPECT_TRUE(caller.waitClosed());
  EXPECT_TRUE(pane.waitFor("node 1: the call ended: sysop")) << pane.capture();
  EXPECT_TRUE(board.server.waitForLog("event=sysop action=end node=1"));
  EXPECT_TRUE(board.server.waitForLog("event=disconnect node=1 reason=sysop"))
      << board.server.log();
}

TEST(SysopNodes, AFreeNodeAndAnOffWatchAreSaid) {
  Board board({"--no-watch"});
  const auto freeWatch = board.nodes({"watch", "5"});
  EXPECT_EQ(freeWatch.status, 0) << freeWatch.err;
  EXPECT_NE(freeWatch.out.find("node 5 is free"), std::string::npos) << freeWatch.out;
  const auto freeEnd = board.nodes({"end", "5"});
  EXPECT_EQ(freeEnd.status, 1);
  EXPECT_NE(freeEnd.err.find("node 5 is free"), std::string::npos) << freeEnd.err;
  test::TelnetClient caller(board.server.port());
  ASSERT_TRUE(caller.waitFor(ServeMenus::FirstOption(1)));
  const auto off = board.nodes({"watch", "1"});
  EXPECT_EQ(off.status, 1);
  EXPECT_NE(off.err.find("--no-watch"), std::string::npos) << off.err;
  const auto badText = board.nodes({"say", "all", "a\tb"});
  EXPECT_EQ(badText.status, 2) << badText.err;
  test::TempDir nowhere;
  const auto none = test::RunLightbar({"nodes", "--state", nowhere.path()});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no server answers"), std::string::npos) << none.err;
}

TEST(SysopNodes, TheSocketAnswersABadRequestWithOneErrorLine) {
  Board board;
  struct Case {
    const char* name;
    std::string bytes;
    bool closeAfter;
    const char* answer;
  } cases[] = {
      {"unknown", "reboot now\n", false, "error unknown request\n"},
      {"not whole", "nod", true, "error the request is not whole\n"},
      {"too long", std::string(2000, 'x'), false, "error the request is too long\n"},
      {"no node", "end x\n", false, "error no node number\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RawRequest(board.socketPath(), c.bytes, c.closeAfter), c.answer) << c.name;
  // The socket is the owner's alone, in a directory of the owner's alone.
  struct stat info = {};
  ASSERT_EQ(stat(board.socketPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(board.state.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A peer of another uid is refused however it reached the socket: the test's child takes the
// uid of nobody and keeps root's file access (its fsuid), so only the server's check stands.
TEST(SysopNodes, APeerOfAnotherUidIsRefusedAndLogged) {
  if (getuid() != 0) {
    if (test::UnderCi()) GTEST_FAIL() << "under CI this test runs as root";
    GTEST_SKIP() << "needs root, to connect as another uid";
  }
  Board board;
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  if (child == 0) {
    ::close(answer[0]);
    if (seteuid(65534) != 0) _exit(3);
    setfsuid(0);
    const std::string got = RawRequest(board.socketPath(), "nodes\n", false);
    ssize_t written = write(answer[1], got.data(), got.size());
    (void)written;
    _exit(0);
  }
  ::close(answer[1]);
  std::string got;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(answer[0], buffer, sizeof buffer)) > 0) got.append(buffer, n);
  ::close(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got.rfind("error ", 0), 0u) << got;
  EXPECT_EQ(got.find("\"nodes\""), std::string::npos) << got;
  EXPECT_TRUE(board.server.waitForLog("event=sysop action=refused reason=uid uid=65534"))
      << board.server.log();
}

}  // namespace

namespace {

// wfc in a tmux pane, as a sysop runs it: the node table and the log's last events, a say and
// an end by its keys, and q to leave.
TEST(SysopWfc, TheBoardAtAGlanceWithItsKeys) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"tmux", "tmux"}}));
  test::TempDir logs;
  const std::string log = logs.file("serve.log");
  Board board({"--log", log});
  test::TelnetClient caller(board.server.port());
  ASSERT_TRUE(caller.waitFor(ServeMenus::FirstOption(1)));
  test::TmuxPane pane(test::FindProgram("tmux"), test::BuildPath("lightbar") + " wfc --state " +
                                                     board.state.path() + " --log " + log +
                                                     "; echo wfc-ended; sleep 60");
  ASSERT_TRUE(pane.waitFor("1 busy, 31 free")) << pane.capture();
  ASSERT_TRUE(pane.waitFor("menu MAIN")) << pane.capture();
  EXPECT_TRUE(pane.waitFor("today: 1 calls")) << pane.capture();
  EXPECT_TRUE(pane.waitFor("event=connect node=1")) << pane.capture();

  pane.keys("s");
  ASSERT_TRUE(pane.waitFor("say to node 1:")) << pane.capture();
  pane.bytes("Hello from the wfc\r");
  EXPECT_TRUE(caller.waitFor("Hello from the wfc"));

  pane.keys("e");
  ASSERT_TRUE(pane.waitFor("end the call on node 1? (y/n)")) << pane.capture();
  pane.bytes("y\r");
  EXPECT_TRUE(caller.waitClosed());
  EXPECT_TRUE(pane.waitFor("(no callers)")) << pane.capture();
  EXPECT_TRUE(pane.waitFor("reason=sysop")) << pane.capture();
  pane.keys("q");
  EXPECT_TRUE(pane.waitFor("wfc-ended")) << pane.capture();
}

// The login's password is never echoed, so the node's record of the caller's screen, which a
// watch draws, never holds it: a watch from before the login to the menu never shows it.
TEST(SysopNodes, TheWatchNeverShowsThePassword) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"tmux", "tmux"}}));
  Board board({}, Board::User{"Carol", "s3cret-Word"});
  test::TelnetClient caller(board.server.port());
  ASSERT_TRUE(caller.waitFor("Name: "));
  test::TmuxPane pane(
      test::FindProgram("tmux"),
      test::BuildPath("lightbar") + " nodes watch 1 --state " + board.state.path() + "; sleep 60");
  ASSERT_TRUE(board.server.waitForLog("event=sysop action=watch node=1"));
  caller.send("Carol\r\n");
  ASSERT_TRUE(caller.waitFor("Password: "));
  caller.send("s3cret-Word\r\n");
  ASSERT_TRUE(caller.waitFor(ServeMenus::FirstOption(1)));
  ASSERT_TRUE(pane.waitFor(ServeMenus::FirstOption(1))) << pane.capture();
  EXPECT_EQ(caller.data().find("s3cret"), std::string::npos);
  EXPECT_EQ(pane.capture().find("s3cret"), std::string::npos) << pane.capture();
  // The record's screen is the menu's alone: the login's lines are not on it either.
  EXPECT_EQ(pane.capture().find("Password"), std::string::npos) << pane.capture();
}

}  // namespace
