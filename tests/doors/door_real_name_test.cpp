// The names a door's drop file gives a logged-in user of `serve`: the user's real name where the
// user base has one, else the login name, and the login name as the alias, in each format's own
// lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "doors/door_fixture.h"
#include "support/run_program.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"
#include "users/user_base_fixture.h"

namespace {

// The drop file's lines as the tests' door shows them: "lines=A|B|... end".
std::vector<std::string> DropLines(const std::string& shown) {
  // The last "lines=" is taken, so earlier output holding the same text does not matter. If there
  // is none, start is npos and the find for " end" gives npos too, and the check below returns an
  // empty list before either is used in arithmetic.
  const size_t start = shown.rfind("lines=");
  const size_t end = shown.find(" end", start);
  std::vector<std::string> lines;
  if (start == std::string::npos || end == std::string::npos) return lines;
  // 6 is the length of "lines=", left out at the front as " end" is at the back.
  const std::string text = shown.substr(start + 6, end - start - 6);
  for (size_t at = 0;;) {
    const size_t bar = text.find('|', at);
    // At the last field bar is npos, and npos - at is still a count past the end, so substr stops
    // at the end of the text. Empty fields are kept, so indexes match the file's line numbers:
    // "A||C" gives "A", "", "C".
    lines.push_back(text.substr(at, bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return lines;
}

TEST(DoorDropNames, TheRealNameWhereTheUserHasOneAndTheLoginNameAsTheAlias) {
  test::TempDir menus;
  test::TempDir state;
  menus.write("MAIN.menu.json", R"({"prompt": "Choose: ", "items": [
      {"hotkey": "A", "text": "DOOR32.SYS door", "action": "door D32"},
      {"hotkey": "B", "text": "DOOR.SYS door", "action": "door DSYS"},
      {"hotkey": "C", "text": "DORINFO1.DEF door", "action": "door DINFO"}]})");
  const auto made = test::RunLightbar(
      {"menu", "make", menus.file("MAIN.menu.json"), "-o", menus.file("MAIN.PBM")});
  ASSERT_EQ(made.status, 0) << made.err;
  nlohmann::json doors = {{"doors", nlohmann::json::object()}};
  // The names must be those the menu's "door ..." actions use, as each hotkey finds its door by
  // them.
  for (const auto& [name, kind] :
       {std::pair{"D32", "door32.sys"}, {"DSYS", "door.sys"}, {"DINFO", "dorinfo1.def"}})
    doors["doors"][name] = {{"command", {test::TestDoorPath(), "drop", "{dropfile}"}},
                            {"dropfile", kind},
                            {"tty", "raw"}};
  menus.write("doors.json", doors.dump());
  // The stored names are "alice" and "Bob", while the cases sign in as "ALICE" and "bob": the
  // expected names show that the drop file takes the stored spelling, not the typed one.
  board::User alice = test::NamedUser("alice", 10);
  alice.real = "Alice Liddell";
  test::AddUsers(state.path(), {{alice, "pw-alice"}, {test::NamedUser("Bob", 10), "pw-bob"}});
  test::ServeProcess server({"--menus", menus.path(), "--menu", "MAIN", "--state", state.path(),
                             "--doors", menus.file("doors.json"), "--sysop", "Jane Sysop"});

  struct Case {
    const char* login;
    const char* password;
    const char* key;
    size_t realLine, aliasLine;  // from 0; DORINFO1.DEF: the first name's and the last name's
    const char* real;
    const char* alias;
  } cases[] = {
      {"ALICE", "pw-alice", "A", 5, 6, "Alice Liddell", "alice"},
      {"ALICE", "pw-alice", "B", 9, 35, "Alice Liddell", "alice"},
      {"ALICE", "pw-alice", "C", 6, 7, "Alice", "Liddell"},
      {"bob", "pw-bob", "A", 5, 6, "Bob", "Bob"},
      {"bob", "pw-bob", "B", 9, 35, "Bob", "Bob"},
      {"bob", "pw-bob", "C", 6, 7, "Bob", ""},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.login) + " " + c.key;
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Name: ")) << name << ": " << caller.data() << server.log();
    caller.send(std::string(c.login) + "\r\n");
    ASSERT_TRUE(caller.waitFor("Password: ")) << name << ": " << caller.data();
    caller.send(std::string(c.password) + "\r\n");
    ASSERT_TRUE(caller.waitFor("Choose:")) << name << ": " << caller.data() << server.log();
    // Only what comes after this point counts, so the "Choose:" awaited at the end must be the
    // menu drawn again, not the one already seen.
    const size_t before = caller.data().size();
    caller.send(c.key);
    ASSERT_TRUE(caller.waitForAfter(before, " end"))
        << name << ": " << caller.data() << server.log();
    const std::vector<std::string> lines = DropLines(caller.data().substr(before));
    // aliasLine is the larger index in each row, so this one check covers both reads below; for
    // DOOR.SYS it asks for at least 36 lines.
    ASSERT_GT(lines.size(), c.aliasLine) << name << ": " << caller.data().substr(before);
    EXPECT_EQ(lines[c.realLine], c.real) << name;
    EXPECT_EQ(lines[c.aliasLine], c.alias) << name;
    // The test door waits for a key before it exits and the menu returns.
    caller.send("x");
    EXPECT_TRUE(caller.waitForAfter(before, "Choose:")) << name << ": " << caller.data();
  }
}

}  // namespace
