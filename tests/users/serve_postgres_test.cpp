// Several `serve` processes on one PostgreSQL user base, with real telnet callers: a user that
// `lightbar user` adds or changes is seen on the next login everywhere, a database that goes away
// costs the logins in progress a clear line, and `user migrate` copies a base.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "board/users/user_base.h"
#include "support/menu_files.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"
#include "users/postgres_server.h"

namespace {

// Both role passwords are also search needles: the tests look for them in logs, command lines and
// error output and expect no match, so they must not be text that the programs print anyway.
constexpr const char* kWriterPassword = "writer-Pw-1";
constexpr const char* kNodePassword = "node-Pw-2";
// These two lines separate a refused password from a database that cannot be asked. They are
// matched as substrings of what the caller receives, so they have to equal the server's wording
// exactly.
constexpr const char* kFailed = "Wrong name or password.";
constexpr const char* kNoLogins = "No logins now, please call again later.";

// A server with the README's roles (a writer owning the tables, nodes reading them) and a menu.
struct SharedBoard {
  // The roles come first because the later statements name them. The body runs once server, menus
  // and state are all constructed, so it can use the database and the menu directory at once.
  SharedBoard() {
    server.sql(std::string("CREATE ROLE lightbar_writer LOGIN PASSWORD '") + kWriterPassword + "'");
    server.sql(std::string("CREATE ROLE lightbar_node LOGIN PASSWORD '") + kNodePassword + "'");
    server.sql("ALTER DATABASE lightbar OWNER TO lightbar_writer");
    // Taking the rights of PUBLIC away leaves the two grants below as what lets each role into the
    // schema: the writer may create tables there, the node role may only look names up.
    server.sql("REVOKE ALL ON SCHEMA public FROM PUBLIC");
    server.sql("GRANT USAGE, CREATE ON SCHEMA public TO lightbar_writer");
    server.sql("GRANT USAGE ON SCHEMA public TO lightbar_node");
    // Default privileges reach only tables that lightbar_writer creates after this statement. The
    // tables come later, with the first `user add`, so the node role can read them without a
    // further grant; run after the tables exist, this would leave the nodes without SELECT.
    server.sql(
        "ALTER DEFAULT PRIVILEGES FOR ROLE lightbar_writer IN SCHEMA public "
        "GRANT SELECT ON TABLES TO lightbar_node");
    test::MenuFile menu;
    // "Goodbye" on the caller's screen is the tests' sign that a login got through to the menu, so
    // renaming this option means changing what they wait for.
    menu.options = {{"Files", 'F'}, {"Goodbye", 'G'}};
    menus.write("MAIN.PBM", test::MenuFileBytes(menu));
    menus.write("MAIN.GLM",
                test::HighlightFileBytes({{'F', 0x1F, 1, 1, 20, 1}, {'G', 0x1F, 1, 2, 20, 2}}));
  }
  std::string writer() const { return server.uri("lightbar_writer", kWriterPassword); }
  std::string node() const { return server.uri("lightbar_node", kNodePassword); }
  // `lightbar user ARGS --users WRITER` with `input` on standard input.
  test::ProgramResult user(std::vector<std::string> args, const std::string& input = "") const {
    // args is a copy, so the caller's list stays as it was. {"del", "Bob"} becomes `user del Bob
    // --users URI`, always with the writer's URI since the node role cannot change a row.
    args.insert(args.begin(), "user");
    args.insert(args.end(), {"--users", writer()});
    return test::RunProgram(test::BuildPath("lightbar"), args, input);
  }
  std::vector<std::string> serveArgs() const {
    return {"--menus", menus.path(), "--menu", "MAIN", "--state", state.path(), "--users", node()};
  }

  // Members are destroyed in reverse order, and a ServeProcess declared after the board goes
  // before all of them, so a server process never outlives its database or directories in these
  // tests.
  test::PostgresServer server;
  test::TempDir menus;
  test::TempDir state;  // the host key's; the users are in the database
};

// Calls `port`, gives the name and password, and returns what came back after the password,
// once it holds `until`.
std::string LogIn(uint16_t port, const std::string& name, const std::string& password,
                  const std::string& until = "Goodbye") {
  test::TelnetClient caller(port);
  if (!caller.waitFor("Name: ")) return "no name prompt: " + caller.data();
  caller.send(name + "\r\n");
  if (!caller.waitFor("Password: ")) return "no password prompt: " + caller.data();
  // The offset is taken before the password is sent, so the result holds only the answer to it,
  // not the prompts that came before.
  const size_t from = caller.data().size();
  caller.send(password + "\r\n");
  // The outcome of the wait is not looked at: on a timeout the text received so far is returned,
  // and the caller's search in it fails and prints it.
  caller.waitForAfter(from, until);
  return caller.data().substr(from);
}

TEST(ServeOnPostgres, TwoServersSeeEachChangeOfTheOneBaseAtTheNextLogin) {
  LIGHTBAR_NEED_POSTGRES();
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  SharedBoard board;
  // The first user has to exist before the servers start, because `serve` exits with status 1 on a
  // base without tables or users, as the last test shows.
  ASSERT_EQ(board.user({"add", "Alice", "--level", "10", "--password-stdin"}, "first-Pw\n").status,
            0);
  test::ServeProcess a(board.serveArgs());
  test::ServeProcess b(board.serveArgs());
  // Debian's telnet client in a tmux pane on one server, the tests' own on both below.
  const std::string telnet = test::FindProgram("telnet");
  const std::string tmux = test::FindProgram("tmux");
  if (!telnet.empty() && !tmux.empty()) {
    // The sleep keeps the pane open after telnet ends, so a failed wait can still capture what was
    // on the screen.
    test::TmuxPane pane(tmux, telnet + " 127.0.0.1 " + std::to_string(b.port()) + "; sleep 60");
    ASSERT_TRUE(pane.waitFor("Name:")) << pane.capture() << b.log();
    pane.keys("Alice");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("Password:")) << pane.capture();
    pane.keys("first-Pw");
    pane.keys("Enter");
    EXPECT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << b.log();
    EXPECT_EQ(pane.capture().find("first-Pw"), std::string::npos) << "the password is not echoed";
  } else if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") {
    ADD_FAILURE() << "telnet (inetutils-telnet) and tmux are needed (scripts/install-deps)";
  }
  // The steps depend on their order, as each one works on the base the earlier ones left.
  // "first-Pw" is refused in the fourth step only because the third set "second-Pw", and the last
  // step offers that still correct password, so only the deletion can explain the refusal.
  struct Step {
    const char* name;
    std::vector<std::string> change;  // `lightbar user` arguments before the logins; none: none
    std::string input;
    std::string login;
    std::string password;
    bool in;  // whether the password logs in, on both servers
  } steps[] = {
      {"a user added on neither server logs in on both", {}, "", "Alice", "first-Pw", true},
      {"a name in another case", {}, "", "aLICE", "first-Pw", true},
      {"the new password after a change",
       {"passwd", "alice", "--password-stdin"},
       "second-Pw\n",
       "Alice",
       "second-Pw",
       true},
      {"the old password after a change", {}, "", "Alice", "first-Pw", false},
      {"a user deleted", {"del", "ALICE"}, "", "Alice", "second-Pw", false},
  };
  for (const auto& step : steps) {
    if (!step.change.empty()) {
      const auto changed = board.user(step.change, step.input);
      ASSERT_EQ(changed.status, 0) << "case " << step.name << ": " << changed.err;
    }
    // The change was made once, by a separate `lightbar` process, and neither server is restarted,
    // so a server answering from users it had kept in memory would fail here.
    for (test::ServeProcess* server : {&a, &b}) {
      const std::string answer =
          LogIn(server->port(), step.login, step.password, step.in ? "Goodbye" : kFailed);
      // Both texts are checked because LogIn also returns when a prompt or answer is missing. With
      // step.in false, such a result has no "Goodbye" and would pass this check alone; the missing
      // kFailed below then fails the step.
      EXPECT_EQ(answer.find("Goodbye") != std::string::npos, step.in)
          << "case " << step.name << ", server " << (server == &a ? "A" : "B") << ": " << answer;
      EXPECT_EQ(answer.find(kFailed) != std::string::npos, !step.in)
          << "case " << step.name << ", server " << (server == &a ? "A" : "B") << ": " << answer;
    }
  }
  EXPECT_TRUE(a.running());
  EXPECT_TRUE(b.running());
  for (test::ServeProcess* server : {&a, &b}) {
    // The process list shows the URI, with its password masked once the arguments are read.
    std::ifstream cmdline("/proc/" + std::to_string(server->pid()) + "/cmdline");
    // The arguments in cmdline are separated by NUL bytes. Reading through iterators keeps them in
    // the string, and find searches past them.
    const std::string arguments(std::istreambuf_iterator<char>(cmdline), {});
    // The argument is masked in place, one asterisk for each character: "node-Pw-2" has nine, so
    // nine are expected here, while the log line below uses a fixed "***" whatever the length.
    EXPECT_NE(arguments.find("postgresql://lightbar_node:*********@/lightbar"), std::string::npos)
        << arguments;
    EXPECT_EQ(arguments.find(kNodePassword), std::string::npos) << arguments;
    const std::string log = server->log();
    EXPECT_NE(log.find("event=user-base at=\"postgresql://lightbar_node:***@/lightbar?host="),
              std::string::npos)
        << log;
    for (const char* secret : {kNodePassword, kWriterPassword, "first-Pw", "second-Pw"})
      EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log: " << log;
  }
}

// The SSH handshake checks the password against the same shared base.
TEST(ServeOnPostgres, AnSshCallerLogsInAgainstTheSharedBase) {
  LIGHTBAR_NEED_POSTGRES();
  const std::string ssh = test::FindProgram("ssh");
  const std::string tmux = test::FindProgram("tmux");
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"ssh", "openssh-client"}, {"tmux", "tmux"}}));
  SharedBoard board;
  ASSERT_EQ(board.user({"add", "Alice", "--password-stdin"}, "alice-Pw\n").status, 0);
  std::vector<std::string> args = board.serveArgs();
  // Port 0 lets the system pick a free port, so the real one has to be read back through portOf
  // before ssh can be started.
  args.insert(args.end(), {"--ssh-port", "0"});
  test::ServeProcess server(args);
  const uint16_t port = server.portOf("ssh");
  ASSERT_NE(port, 0) << server.log();
  // The host key is new to this client, so ssh would stop to ask about it instead of showing the
  // password prompt. These options accept the key unasked, record it nowhere and keep the user's
  // own ssh configuration out of the test.
  test::TmuxPane pane(tmux, ssh +
                                " -F /dev/null -o StrictHostKeyChecking=no"
                                " -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -p " +
                                std::to_string(port) + " alice@127.0.0.1; sleep 60");
  ASSERT_TRUE(pane.waitFor("password:")) << pane.capture() << server.log();
  pane.keys("alice-Pw");
  pane.keys("Enter");
  EXPECT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << server.log();
  // The caller logs in as "alice" but the log must say "Alice", the spelling in the base. The line
  // is waited for, as it may be written after the menu shows.
  EXPECT_TRUE(server.waitForLog("event=login node=1 user=Alice")) << server.log();
  EXPECT_EQ(server.log().find(kNodePassword), std::string::npos) << server.log();
}

TEST(ServeOnPostgres, ADatabaseThatGoesAwayCostsTheLoginsInProgressAClearLine) {
  LIGHTBAR_NEED_POSTGRES();
  SharedBoard board;
  ASSERT_EQ(board.user({"add", "Alice", "--password-stdin"}, "alice-Pw\n").status, 0);
  test::ServeProcess server(board.serveArgs());

  // One caller has failed once (its node has a connection), one waits at the password prompt.
  test::TelnetClient failedOnce(server.port());
  test::TelnetClient atPassword(server.port());
  for (test::TelnetClient* caller : {&failedOnce, &atPassword}) {
    ASSERT_TRUE(caller->waitFor("Name: ")) << caller->data();
    caller->send("Alice\r\n");
    ASSERT_TRUE(caller->waitFor("Password: ")) << caller->data();
  }
  failedOnce.send("wrong-Pw\r\n");
  // The match includes the second "Name: " because the first one is already in the received data
  // and would satisfy a shorter pattern too early.
  ASSERT_TRUE(failedOnce.waitFor(std::string(kFailed) + "\r\n\r\nName: ")) << failedOnce.data();
  failedOnce.send("Alice\r\n");
  ASSERT_TRUE(failedOnce.waitFor("Password: ")) << failedOnce.data();

  board.server.stop();
  // Both callers now send the correct password, so the refusal can come only from the database
  // being down, with or without an earlier check on the same node.
  for (test::TelnetClient* caller : {&failedOnce, &atPassword}) {
    caller->send("alice-Pw\r\n");
    EXPECT_TRUE(caller->waitFor(kNoLogins)) << caller->data();
    // Unlike a wrong password, which leads back to "Name: ", a check that cannot be made ends the
    // call.
    EXPECT_TRUE(caller->waitClosed()) << caller->data();
  }
  // A caller while the database is down gets the same line, after the password.
  EXPECT_NE(LogIn(server.port(), "Alice", "alice-Pw", kNoLogins).find(kNoLogins),
            std::string::npos);
  EXPECT_TRUE(server.running());
  EXPECT_TRUE(server.waitForLog("event=error node=")) << server.log();
  EXPECT_TRUE(server.waitForNodes(0)) << server.log();

  board.server.start();
  // The server process is the one that was running during the outage, so this login shows that it
  // recovers without a restart.
  EXPECT_NE(LogIn(server.port(), "Alice", "alice-Pw").find("Goodbye"), std::string::npos);

  // A node whose connection the restart closed makes a new one for the next check.
  test::TelnetClient across(server.port());
  ASSERT_TRUE(across.waitFor("Name: ")) << across.data();
  across.send("Alice\r\n");
  ASSERT_TRUE(across.waitFor("Password: ")) << across.data();
  across.send("wrong-Pw\r\n");
  ASSERT_TRUE(across.waitFor(std::string(kFailed) + "\r\n\r\nName: ")) << across.data();
  // No password is sent between stop and start, so no check falls into the gap. The next one meets
  // a database that is up but a connection that is dead, and must still reach the menu instead of
  // answering kNoLogins.
  board.server.stop();
  board.server.start();
  across.send("Alice\r\n");
  ASSERT_TRUE(across.waitFor("Password: ")) << across.data();
  across.send("alice-Pw\r\n");
  EXPECT_TRUE(across.waitFor("Goodbye")) << across.data();
  EXPECT_TRUE(server.waitForLog("event=login node=")) << server.log();
  EXPECT_EQ(server.log().find(kNodePassword), std::string::npos) << server.log();
}

TEST(UserMigrate, CopiesABaseWithItsHashesAndSaysHowMany) {
  LIGHTBAR_NEED_POSTGRES();
  SharedBoard board;
  test::TempDir old;
  const std::string sqlite = "sqlite:" + old.file("users.db");
  const std::string lightbar = test::BuildPath("lightbar");
  for (const auto& [name, password] : {std::pair{"Alice", "alice-Pw\n"}, {"Bob", "bob-Pw\n"}})
    ASSERT_EQ(
        test::RunProgram(
            lightbar, {"user", "add", name, "--level", "7", "--password-stdin", "--users", sqlite},
            password)
            .status,
        0);
  // Only Alice gets a real name, so the checks at the end cover a filled field and an empty one.
  ASSERT_EQ(test::RunProgram(lightbar,
                             {"user", "set", "alice", "--real", "Alice Liddell", "--users", sqlite})
                .status,
            0);
  test::TempDir back;
  const std::string copy = "sqlite:" + back.file("users.db");
  // The cases run in order and build on each other: the first fills PostgreSQL, the second
  // therefore meets taken names, and the third reads back what the first copied. Status 2 is for a
  // URL that cannot be understood, 1 for a copy that fails. err is a part of the error output,
  // where the success message is expected too.
  struct Case {
    const char* name;
    std::string from, to;
    int status;
    std::string err;
  } cases[] = {
      {"into PostgreSQL", sqlite, board.writer(), 0,
       "copied 2 users from " + old.file("users.db") +
           " to postgresql://lightbar_writer:***@/lightbar"},
      {"again: the names are taken, nothing is copied", sqlite, board.writer(), 1,
       "the name 'Alice' is taken"},
      {"back into a new SQLite file", board.writer(), copy, 0, "copied 2 users"},
      {"from a base that is not there", "sqlite:" + back.file("none.db"), board.writer(), 1,
       "there is no user base"},
      {"from a URL of no kind", "mysql://u:Secret-Pw@h/db", board.writer(), 2,
       "--from: 'mysql://u:***@h/db' is neither sqlite:PATH nor a postgresql:// URI"},
  };
  for (const Case& c : cases) {
    const auto result =
        test::RunProgram(lightbar, {"user", "migrate", "--from", c.from, "--to", c.to});
    EXPECT_EQ(result.status, c.status) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << "case " << c.name << ": " << result.err;
    for (const char* secret : {kWriterPassword, "Secret-Pw"})
      EXPECT_EQ(result.err.find(secret), std::string::npos)
          << "case " << c.name << ": " << result.err;
  }
  // The same users and the same passwords on every base.
  const auto listed = [&](const std::string& url) {
    const auto list = test::RunProgram(lightbar, {"user", "list", "--json", "--users", url});
    EXPECT_EQ(list.status, 0) << url << ": " << list.err;
    // The parser throws on empty input, so a listing without output is read as null instead. It
    // then fails the comparisons below with a readable message.
    return nlohmann::json::parse(list.out.empty() ? "null" : list.out);
  };
  EXPECT_EQ(listed(board.writer()), listed(sqlite));
  EXPECT_EQ(listed(copy), listed(sqlite));
  // The fixed count keeps the two comparisons above from passing on lists that are equal but
  // empty, and shows that the source still has its users.
  EXPECT_EQ(listed(sqlite).size(), 2u);
  EXPECT_EQ(listed(copy).at(0).value("real", ""), "Alice Liddell") << "the real name is copied";
  // The default "?" differs from the expected empty string, so a copy that lost the field would
  // fail here and not pass as empty.
  EXPECT_EQ(listed(copy).at(1).value("real", "?"), "");
  std::string why;
  // PostgreSQL is opened with the node role, so this also needs the tables filled by the writer to
  // be readable by the nodes.
  for (const std::string& url : {board.node(), copy}) {
    const auto base =
        board::OpenUserBase(*board::ParseUserBaseUrl(url, why), board::UserBaseAccess::ReadOnly);
    EXPECT_TRUE(board::Authenticate(*base, "bob", "bob-Pw")) << url;
    EXPECT_TRUE(board::Authenticate(*base, "ALICE", "alice-Pw")) << url;
    // Bob's password on Alice's name must fail, which catches a copy that mixed up the hashes of
    // the two users.
    EXPECT_FALSE(board::Authenticate(*base, "alice", "bob-Pw")) << url;
  }
}

}  // namespace

namespace {

TEST(ServeOnPostgres, AServerWithoutAUsableSharedBaseSaysWhyWithoutThePassword) {
  LIGHTBAR_NEED_POSTGRES();
  SharedBoard board;
  // This directory stays empty. libpq takes a host that is an absolute path as the directory of a
  // Unix socket, so a URI pointing here finds nothing to connect to.
  test::TempDir noServer;
  // "no tables yet" has to stay first: the next case makes the tables, and they remain in the
  // board's database for the rest of the loop.
  struct Case {
    const char* name;
    std::string users;  // empty: the nodes' URI
    bool tables;        // the writer has made the tables before (a user added and deleted)
    int status;
    std::string message;
  } cases[] = {
      {"no tables yet", "", false, 1, "no user base in postgresql://lightbar_node:***@/"},
      {"no users", "", true, 1, "has no users; add one with `lightbar user add NAME --users"},
      {"no server", "postgresql://lightbar_node:node-Pw-2@/lightbar?host=" + noServer.path(), false,
       1, "cannot connect to the user base"},
      {"a wrong password", board.server.uri("lightbar_node", "Wrong-Pw-7"), false, 1,
       "password authentication failed"},
      {"not a URL it knows", "mysql://lightbar_node:node-Pw-2@db/lightbar", false, 2,
       "--users: 'mysql://lightbar_node:***@db/lightbar' is neither"},
  };
  for (const Case& c : cases) {
    // Adding and deleting Bob leaves the tables without a user, a state that must be reported
    // differently from having no tables.
    if (c.tables) {
      ASSERT_EQ(board.user({"add", "Bob", "--password-stdin"}, "bob-Pw\n").status, 0);
      ASSERT_EQ(board.user({"del", "Bob"}).status, 0);
    }
    const std::string users = c.users.empty() ? board.node() : c.users;
    // Each case expects `serve` to exit by itself. If one started serving instead, timeout would
    // end it after 10 seconds with status 124, which matches no expected status, so the case fails
    // and the test does not hang.
    const auto result = test::RunProgram(
        "/usr/bin/timeout", {"10", test::BuildPath("lightbar"), "serve", "--port", "0", "--menus",
                             board.menus.path(), "--menu", "MAIN", "--users", users});
    EXPECT_EQ(result.status, c.status) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "case " << c.name << ": " << result.err;
    for (const char* secret : {kNodePassword, "Wrong-Pw-7"})
      EXPECT_EQ(result.err.find(secret), std::string::npos)
          << "case " << c.name << ": " << result.err;
  }
}

}  // namespace
