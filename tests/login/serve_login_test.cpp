// Logins at `serve`'s front door through real telnet connections: the prompts, failures, hang-ups,
// the log, and each user's record deciding what the menu offers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "board/users/user_base.h"
#include "support/menu_files.h"
#include "support/run_program.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"
#include "users/user_base_fixture.h"

namespace {

// Starts the server as a process, logs in over telnet connections, and compares what callers
// receive, what the server logs and what the user base holds. Board first writes a menu and two
// users into temporary directories, and serveArgs() points the server at them. Callers' output and
// the log are mostly read from a remembered position, so that an earlier prompt or login cannot
// satisfy a later check. The last test runs the program to its end instead, because there the
// server must refuse to start.
constexpr const char* kAlicePassword = "pw-alice";
constexpr const char* kSysopPassword = "pw-sysop";
constexpr const char* kFailed = "Wrong name or password.\r\n\r\nName: ";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search goes on one character after each find, so overlapping matches count: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The server's line for the end of a node's call.
std::string NodeEnd(int node) {
  return "event=disconnect node=" + std::to_string(node) + " ";
}

// Polls the log every 10 ms for up to ten seconds, since the server writes it in its own time. It
// counts over the whole log and is content with more than `count`, so a caller has to pass a
// running total.
bool WaitForCount(const test::ServeProcess& server, const std::string& text, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Count(server.log(), text) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A file that cannot be opened reads as empty, which suits the -wal and -shm files, as SQLite may
// have removed them.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A menu with an option for level 100 only, and a base with a sysop and a user of level 10.
struct Board {
  Board() {
    test::MenuFile menu;
    // Level 100 is exactly the sysop's level and above Alice's 10, so the two users fall on either
    // side of the limit, one of them right on it.
    menu.options = {{"Files", 'F'}, {"Sysop tools", 'S', 100}, {"Goodbye", 'G'}};
    menus.write("MAIN.PBM", test::MenuFileBytes(menu));
    menus.write("MAIN.GLM", test::HighlightFileBytes({{'F', 0x1F, 1, 1, 20, 1},
                                                      {'S', 0x1F, 1, 2, 20, 2},
                                                      {'G', 0x1F, 1, 3, 20, 3}}));
    test::AddUsers(state.path(), {{test::NamedUser("Alice", 10), kAlicePassword},
                                  {test::NamedUser("Sysop", 100), kSysopPassword}});
  }
  std::vector<std::string> serveArgs() const {
    return {"--menus", menus.path(), "--menu", "MAIN", "--state", state.path()};
  }

  test::TempDir menus;
  test::TempDir state;
};

TEST(ServeLogin, CasesThroughATelnetConnection) {
  // Declared before the server, so that the server is destroyed first and its directories are
  // still there while it runs.
  Board board;
  test::ServeProcess server(board.serveArgs());
  // An empty `expect` or `never` skips that check.
  struct Step {
    std::string send;
    std::string expect;  // among what comes back after the send
    std::string never;   // never among what comes back after the send
  };
  // Only in Refused does the server hang up by itself; in the other two the test closes the
  // connection, also after the menu was reached.
  enum class End { Menu, Refused, HangUp };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    End end;
    size_t logins;
    size_t failures;
  };
  // Far longer than the name field, which echoes 35 characters at most; 36 in a row would mean
  // that the cut failed.
  const std::string longName(1000, 'A');
  // A password typed at the name prompt is taken as a name and fails like an unknown one. The
  // third failure must not be followed by another "Name: ". In the last case the caller leaves
  // before the failure message is due, yet the failure is still logged.
  const Case cases[] = {
      {"the right password, the name in another case, after empty lines",
       {{"\r\n", "Name: ", ""},
        {"\r\n", "Name: ", ""},
        {"aLiCe\r\n", "Password: ", ""},
        {std::string(kAlicePassword) + "\r\n", "Goodbye", kAlicePassword}},
       End::Menu,
       1,
       0},
      {"a wrong password, an unknown name, a password at the name prompt: three failures",
       {{"Alice\r\n", "Password: ", ""},
        {"wrong\r\n", kFailed, "wrong"},
        {"Nobody\r\n", "Password: ", ""},
        {std::string(kAlicePassword) + "\r\n", kFailed, ""},
        {std::string(kAlicePassword) + "\r\n", "Password: ", ""},
        {"x\r\n", "Wrong name or password.\r\nToo many failures, goodbye.\r\n", "Name: "}},
       End::Refused,
       0,
       3},
      {"overlong input is cut and fails like any, and the next try logs in",
       {{longName + "\r\n", "Password: ", std::string(36, 'A')},
        {std::string(1000, 'p') + "\r\n", kFailed, ""},
        {"ALICE\r\n", "Password: ", ""},
        {std::string(kAlicePassword) + "\r\n", "Goodbye", ""}},
       End::Menu,
       1,
       1},
      {"a hang-up at the name prompt", {{"Ali", "Ali", ""}}, End::HangUp, 0, 0},
      {"a hang-up at the password prompt",
       {{"Alice\r\n", "Password: ", ""}, {"pw-al", "", "pw-al"}},
       End::HangUp,
       0,
       0},
      {"a hang-up while a failure is waited out",
       {{"Alice\r\n", "Password: ", ""}, {"wrong\r\n", "", ""}},
       End::HangUp,
       0,
       1},
  };
  // Grows over all cases, because WaitForCount looks at the whole log and not just at the current
  // case.
  size_t ends = 0;
  for (const Case& c : cases) {
    // Taken before connecting, so the counts below cover this case alone.
    const size_t logFrom = server.log().size();
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Name: ")) << "case " << c.name << ": " << caller.data();
    for (const Step& step : c.steps) {
      // Taken before the send; a quick answer could otherwise already lie in front of the position
      // and be missed.
      const size_t from = caller.data().size();
      caller.send(step.send);
      if (!step.expect.empty()) {
        EXPECT_TRUE(caller.waitForAfter(from, step.expect))
            << "case " << c.name << ", after '" << step.send.substr(0, 20)
            << "': " << caller.data().substr(from);
      }
      if (!step.never.empty()) {
        // Checked after the wait, when the expected answer, and with it any unwanted echo before
        // it, has arrived.
        EXPECT_EQ(caller.data().find(step.never, from), std::string::npos)
            << "case " << c.name << ", after '" << step.send.substr(0, 20) << "'";
      }
    }
    if (c.end == End::Refused) {
      EXPECT_TRUE(caller.waitClosed()) << "case " << c.name;
    }
    caller.close();
    // The log is read only once the call's last line is in it. The node must be free too, since
    // the next case again looks for node 1.
    ASSERT_TRUE(WaitForCount(server, NodeEnd(1), ++ends)) << "case " << c.name << server.log();
    ASSERT_TRUE(server.waitForNodes(0)) << "case " << c.name;  // node 1 is free again
    const std::string log = server.log().substr(logFrom);
    // The user is logged under the name in the record, so aLiCe and ALICE both appear as Alice.
    // The space after "login" keeps login-failed out of the first count.
    EXPECT_EQ(Count(log, "event=login node=1 user=Alice "), c.logins) << "case " << c.name << log;
    EXPECT_EQ(Count(log, "event=login-failed node=1 "), c.failures) << "case " << c.name << log;
  }
  EXPECT_TRUE(server.running());
  // Nothing the callers typed reaches the log, and the base holds no password.
  const std::string log = server.log();
  // Besides the passwords this covers the unknown name, and "ppp" stands for any piece of the
  // overlong password.
  for (const char* typed : {kAlicePassword, "pw-al", "wrong", "Nobody", "ppp"})
    EXPECT_EQ(log.find(typed), std::string::npos) << typed << " in the log: " << log;
  // The server is still running, so recent writes may be in the write-ahead log and not yet in
  // users.db; all the files are searched.
  for (const char* file : {"users.db", "users.db-wal", "users.db-shm"}) {
    const std::string bytes = FileBytes(board.state.file(file));
    for (const char* password : {kAlicePassword, kSysopPassword, "pw-al"})
      EXPECT_EQ(bytes.find(password), std::string::npos) << password << " in " << file;
  }
  // The hang-ups mid-login left the base whole.
  EXPECT_EQ(board::UserBase::Open(board.state.path(), board::UserBase::Create::No)->count(), 2u);
}

// A caller who types nothing at a prompt is warned, then dropped, as in the menu.
TEST(ServeLogin, AnIdleCallerAtAPromptIsWarnedThenDropped) {
  Board board;
  std::vector<std::string> args = board.serveArgs();
  args.insert(args.end(), {"--idle-timeout", "2"});
  test::ServeProcess server(args);
  // Both callers are idle at the same time, one at each prompt. The checks below expect nodes 1
  // and 2 to end as idle without caring which caller had which.
  test::TelnetClient atName(server.port());
  test::TelnetClient atPassword(server.port());
  ASSERT_TRUE(atName.waitFor("Name: ")) << atName.data();
  ASSERT_TRUE(atPassword.waitFor("Name: ")) << atPassword.data();
  atPassword.send("Alice\r\n");
  ASSERT_TRUE(atPassword.waitFor("Password: ")) << atPassword.data();
  for (test::TelnetClient* caller : {&atName, &atPassword}) {
    // The warning has to be seen before the close, so a connection dropped without a word fails
    // here.
    EXPECT_TRUE(caller->waitFor("You have been idle")) << caller->data();
    EXPECT_TRUE(caller->waitClosed()) << caller->data();
  }
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=idle ")) << server.log();
  EXPECT_TRUE(server.waitForLog("event=disconnect node=2 reason=idle ")) << server.log();
  // This text is also the start of event=login-failed, so neither a login nor a failed one may
  // have been logged.
  EXPECT_EQ(server.log().find("event=login"), std::string::npos) << server.log();
}

// Each caller is the user who logged in: the sysop is offered the level-100 option and a user of
// level 10 is not, at the same time on the same menu.
TEST(ServeLogin, TwoUsersAreOfferedDifferentHotkeysOnOneMenu) {
  Board board;
  test::ServeProcess server(board.serveArgs());
  test::TelnetClient sysop(server.port());
  test::TelnetClient alice(server.port());
  // Both stay connected after their turn, so the two menus are open together when the hotkeys are
  // pressed.
  for (auto [caller, name, password] :
       {std::tuple{&sysop, "Sysop", kSysopPassword}, std::tuple{&alice, "alice", kAlicePassword}}) {
    ASSERT_TRUE(caller->waitFor("Name: ")) << name;
    caller->send(std::string(name) + "\r\n");
    ASSERT_TRUE(caller->waitFor("Password: ")) << name;
    caller->send(std::string(password) + "\r\n");
    ASSERT_TRUE(caller->waitFor("Goodbye")) << name << ": " << caller->data();
    // Lets the rest of the menu arrive, so that it is not mistaken later for the answer to a key.
    caller->waitQuiet(100);
  }
  EXPECT_TRUE(server.waitForLog("user=Sysop ")) << server.log();
  EXPECT_TRUE(server.waitForLog("user=Alice ")) << server.log();

  sysop.send("S");
  EXPECT_TRUE(sysop.waitFor("Selected: S  Sysop tools")) << sysop.data();
  const size_t from = alice.data().size();
  alice.send("S");
  // That nothing was selected can only be judged after a silence; there is no text to wait for.
  alice.waitQuiet();
  EXPECT_EQ(alice.data().find("Selected:", from), std::string::npos) << alice.data().substr(from);
  // Proves that the menu still takes keys, so the silence after S was a refusal and not a dead
  // connection.
  alice.send("F");
  EXPECT_TRUE(alice.waitFor("Selected: F  Files")) << alice.data().substr(from);
}

TEST(ServeLogin, AServerWithoutAUsableBaseSaysWhyAndHowToAddAUser) {
  // Builds one directory for each way a base can be unusable: a base without users, one with a
  // higher schema number, a file that is no database, and no file at all.
  Board board;
  test::TempDir empty;
  board::UserBase::Open(empty.path(), board::UserBase::Create::IfMissing);
  test::TempDir newer;
  board::UserBase::Open(newer.path(), board::UserBase::Create::IfMissing);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(newer.file("users.db").c_str(), &db), SQLITE_OK);
  // The user base keeps its schema number in SQLite's user_version; 9 makes it look written by a
  // newer program, and the message must name that number.
  sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  test::TempDir junk;
  junk.write("users.db", std::string(4096, 'x'));
  test::TempDir missing;
  // Status 1 stands for a base that cannot be used, 2 for arguments that do not go together. The
  // last case uses the good base, so only its arguments can be the reason.
  struct Case {
    const char* name;
    std::string state;
    std::vector<std::string> more;
    int status;
    std::vector<std::string> messages;
  } cases[] = {
      {"no base",
       missing.path(),
       {},
       1,
       {"no user base", "lightbar user add NAME --state " + missing.path(), "--open"}},
      {"no user",
       empty.path(),
       {},
       1,
       {"has no users", "lightbar user add NAME --state " + empty.path()}},
      {"a newer schema", newer.path(), {}, 1, {"newer", "schema 9"}},
      {"no database", junk.path(), {}, 1, {"cannot read the user base"}},
      {"a user's field without --open",
       board.state.path(),
       {"--level", "100"},
       2,
       {"--level", "--open"}},
  };
  for (const Case& c : cases) {
    // The leading 10 is the limit in seconds for the timeout program. If the server started after
    // all, it would be stopped and the status would be 124, which matches no case. Port 0 lets the
    // system pick a free port.
    std::vector<std::string> args = {
        "10",      test::BuildPath("lightbar"), "serve",  "--port", "0",
        "--menus", board.menus.path(),          "--menu", "MAIN",   "--state",
        c.state};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto result = test::RunProgram("/usr/bin/timeout", args);
    EXPECT_EQ(result.status, c.status) << "case " << c.name << ": " << result.err;
    // Each message may stand anywhere in the error output, so the wording around it is free to
    // change.
    for (const std::string& message : c.messages)
      EXPECT_NE(result.err.find(message), std::string::npos)
          << "case " << c.name << ": " << result.err;
  }
}

}  // namespace
