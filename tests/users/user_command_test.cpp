// `lightbar user`: one base taken through its commands, each with its status and its words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "board/users/user_base.h"
#include "support/run_program.h"

namespace {

TEST(UserCommand, ChangesTheBaseAndRefusesBadInputClearly) {
  test::TempDir root;
  const std::string state = root.file("state");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // standard input: the password of --password-stdin
    int status;
    std::string err;  // part of standard error; empty: none expected
    std::string out;  // part of standard output
  } cases[] = {
      {"a listing before there is a base", {"list"}, "", 1, "there is no user base", ""},
      {"add",
       {"add", "Alice", "--level", "20", "--birth", "1990-07-04", "--real", "Alice Liddell",
        "--password-stdin"},
       "first-pass\n",
       0,
       "added Alice",
       ""},
      {"a name taken, in another case",
       {"add", "ALICE", "--password-stdin"},
       "x\n",
       1,
       "the name 'ALICE' is taken; change its password with user passwd, its fields with user "
       "set",
       ""},
      {"a bad date",
       {"add", "Bob", "--birth", "2001-02-29", "--password-stdin"},
       "x\n",
       2,
       "--birth: '2001-02-29' is not a date",
       ""},
      {"a level out of range",
       {"add", "Bob", "--level", "65536", "--password-stdin"},
       "x\n",
       2,
       "--level",
       ""},
      {"a bad name", {"add", "Bob ", "--password-stdin"}, "x\n", 2, "space", ""},
      {"an empty password", {"add", "Bob", "--password-stdin"}, "\n", 2, "empty", ""},
      {"no password at all", {"add", "Bob", "--password-stdin"}, "", 2, "no password", ""},
      {"a password no caller can type",
       {"add", "Bob", "--password-stdin"},
       "p\xc3\xa4ss\n",
       2,
       "printable ASCII",
       ""},
      {"bad access flags", {"set", "alice", "--access-flags", "0xZ"}, "", 2, "--access-flags", ""},
      {"a real name with a control byte",
       {"set", "alice", "--real", "Alice\tL"},
       "",
       2,
       "--real: 'Alice\tL': a real name is of printable ASCII characters",
       ""},
      {"a real name longer than a name",
       {"set", "alice", "--real", std::string(36, 'r')},
       "",
       2,
       "a real name has at most 35 characters",
       ""},
      {"a real name that ends in a space",
       {"set", "alice", "--real", "Alice "},
       "",
       2,
       "a real name does not start or end with a space",
       ""},
      {"a real name where no door can read it",
       {"add", "Bob", "--real",
        "B\xc3\xb6"
        "b",
        "--password-stdin"},
       "x\n",
       2,
       "printable ASCII",
       ""},
      {"set, by a name in another case",
       {"set", "alice", "--access-flags", "0x80000001", "--sex", "2", "--value-b", "65535"},
       "",
       0,
       "",
       ""},
      {"add a second user",
       {"add", "Bob", "--settings", "0", "--password-stdin"},
       "bob-pass\n",
       0,
       "",
       ""},
      {"show", {"show", "BOB"}, "", 0, "", "Bob: level 0, access flags 0x0"},
      {"show a real name",
       {"show", "alice"},
       "",
       0,
       "",
       "settings 0x2000, real name Alice Liddell\n"},
      {"set a real name", {"set", "bob", "--real", "Robert Roe"}, "", 0, "", ""},
      {"show the real name set", {"show", "BOB"}, "", 0, "", "0x0, real name Robert Roe\n"},
      {"a name unknown to set", {"set", "Carol", "--level", "1"}, "", 1, "no user 'Carol'", ""},
      {"a name unknown to show", {"show", "Carol"}, "", 1, "no user 'Carol'", ""},
      {"a name unknown to passwd",
       {"passwd", "Carol", "--password-stdin"},
       "x\n",
       1,
       "no user 'Carol'",
       ""},
      {"a name unknown to del", {"del", "Carol"}, "", 1, "no user 'Carol'", ""},
      {"a new password", {"passwd", "ALICE", "--password-stdin"}, "second-pass\n", 0, "", ""},
      {"del", {"del", "bob"}, "", 0, "", ""},
      {"no verb", {}, "", 2, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"user"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--state", state});
    if (c.args.empty()) args.resize(1);
    const auto result = test::RunProgram(test::BuildPath("lightbar"), args, c.input);
    EXPECT_EQ(result.status, c.status) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << "case " << c.name << ": " << result.out;
  }

  const auto list =
      test::RunProgram(test::BuildPath("lightbar"), {"user", "list", "--json", "--state", state});
  ASSERT_EQ(list.status, 0) << list.err;
  const auto users = nlohmann::json::parse(list.out);
  ASSERT_EQ(users.size(), 1u) << list.out;
  EXPECT_EQ(users[0], nlohmann::json::parse(R"({"name": "Alice", "level": 20,
      "accessFlags": "0x80000001", "birth": "1990-07-04", "sex": 2, "valueA": 0,
      "valueB": 65535, "settings": "0x2000", "real": "Alice Liddell"})"))
      << "a set without --real keeps the real name";
  const auto show = test::RunProgram(test::BuildPath("lightbar"),
                                     {"user", "show", "alice", "--json", "--state", state});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(nlohmann::json::parse(show.out), users[0]);
  // An empty real name clears it: the user has none, and the login name is shown alone.
  ASSERT_EQ(test::RunProgram(test::BuildPath("lightbar"),
                             {"user", "set", "alice", "--real", "", "--state", state})
                .status,
            0);
  const auto cleared =
      test::RunProgram(test::BuildPath("lightbar"), {"user", "show", "alice", "--state", state});
  EXPECT_EQ(cleared.out.find("real name"), std::string::npos) << cleared.out;
  EXPECT_EQ(board::UserBase::Open(state, board::UserBase::Create::No)->find("alice")->real, "");

  const auto base = board::UserBase::Open(state, board::UserBase::Create::No);
  EXPECT_TRUE(board::Authenticate(*base, "Alice", "second-pass"));
  EXPECT_FALSE(board::Authenticate(*base, "Alice", "first-pass"));
  for (const char* file : {"users.db", "users.db-wal"}) {
    std::ifstream in(root.file("state/") + file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const char* password : {"first-pass", "second-pass", "bob-pass"})
      EXPECT_EQ(bytes.find(password), std::string::npos) << password << " in " << file;
  }
}

// Regression: the fields and the new password of `user set` change together; a password refused
// leaves the fields as they were.
TEST(UserCommand, SetWithARefusedPasswordChangesNothing) {
  test::TempDir state;
  const std::string lightbar = test::BuildPath("lightbar");
  ASSERT_EQ(test::RunProgram(
                lightbar,
                {"user", "add", "Ann", "--level", "5", "--password-stdin", "--state", state.path()},
                "ann-pass\n")
                .status,
            0);
  const auto set = test::RunProgram(
      lightbar,
      {"user", "set", "Ann", "--level", "90", "--password-stdin", "--state", state.path()}, "\n");
  EXPECT_EQ(set.status, 2) << set.err;
  const auto base = board::UserBase::Open(state.path(), board::UserBase::Create::No);
  EXPECT_EQ(base->find("ann")->level, 5);
  EXPECT_TRUE(board::Authenticate(*base, "Ann", "ann-pass"));
}

// Regression: a state directory that exists keeps its mode (it was made 0700 whatever it was).
TEST(UserCommand, AnExistingStateDirectoryKeepsItsMode) {
  test::TempDir state;
  ASSERT_EQ(chmod(state.path().c_str(), 0755), 0);
  ASSERT_EQ(test::RunProgram(test::BuildPath("lightbar"),
                             {"user", "add", "Ann", "--password-stdin", "--state", state.path()},
                             "ann-pass\n")
                .status,
            0);
  struct stat info = {};
  ASSERT_EQ(stat(state.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(state.file("users.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace

namespace {

// Regression: a command line that CLI11 refuses quoted a user base's URI with its password.
TEST(UserCommand, ARefusedCommandLineNeverShowsAPassword) {
  const std::string uri = "postgresql://sysop:Leak-Pw-5@db.example/lightbar";
  const std::vector<std::string> lines[] = {
      {"user", "migrate", "--users", uri, "--from", "sqlite:a", "--to", "sqlite:b"},
      {"user", "list", "--users", uri, uri},
      {"serve", "--port", "0", "--menus", "/nonexistent", "--menu", "MAIN", uri},
      {"user", "list", "--users", "mysql://sysop:Leak-Pw-5@db/x"},
  };
  for (const auto& line : lines) {
    const auto result = test::RunProgram(test::BuildPath("lightbar"), line);
    EXPECT_EQ(result.status, 2) << line.back() << ": " << result.err;
    EXPECT_EQ(result.err.find("Leak-Pw-5"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("***"), std::string::npos) << result.err;
  }
}

}  // namespace
