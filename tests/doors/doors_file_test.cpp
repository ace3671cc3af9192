// The sysop's doors file: what it says, each fault refused in one line naming the door, and the
// command's substitutions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "board/doors/doors_file.h"
#include "support/run_program.h"

namespace {

using board::DoorIo;
using board::DoorsFileError;
using board::DropKind;

// A directory with an executable "greet" and a file "plain" that is not executable.
class DoorsFileTest : public ::testing::Test {
 protected:
  DoorsFileTest() {
    // The command's program must be an executable file, so "greet" gets its mode set by chmod,
    // whatever mode the write gave it. "plain" is left without it for the case that expects a
    // refusal.
    temp_.write("greet", "#!/bin/sh\n");
    chmod(temp_.file("greet").c_str(), 0755);
    temp_.write("plain", "text\n");
  }
  // The full path of "greet". It serves both as a command given by path and as the result expected
  // when the bare name "greet" is looked up in the search path.
  std::string program() const { return temp_.file("greet"); }
  const std::string& path() const { return temp_.path(); }
  test::TempDir temp_;
};

TEST_F(DoorsFileTest, ReadsEachDoor) {
  // The second argument is a search path in the form of PATH. Its first entry holds no "greet", so
  // the bare name is found only if the lookup goes on to the next entry.
  const board::DoorsFile file = board::ParseDoorsFile(
      R"({"doors": {
            "GREET": {"command": [")" +
          program() + R"(", "{dropfile}", "{node}"],
                      "dropfile": "door32.sys", "io": "socket", "nodes": 4, "minutes": 30},
            "lord-2": {"command": ["greet"], "dropfile": "DOOR.SYS", "tty": "raw"},
            "INFO": {"command": ["greet"], "dropfile": "dorinfo1.def", "minutes": 0},
            "SHORT": {"command": ["greet"], "minutes": 0.05}}})",
      "/nowhere:" + path());
  ASSERT_EQ(file.doors.size(), 4u);
  const board::DoorConfig* greet = file.find("GREET");
  ASSERT_NE(greet, nullptr);
  EXPECT_EQ(greet->command, (std::vector<std::string>{program(), "{dropfile}", "{node}"}));
  // The kind is read in either case: "door32.sys" here is in small letters, and "DOOR.SYS" for
  // lord-2 is in capitals.
  EXPECT_EQ(greet->dropKind, DropKind::Door32);
  EXPECT_EQ(greet->io, DoorIo::Socket);
  EXPECT_EQ(greet->nodes, 4);
  // Minutes become milliseconds: 30 * 60000 = 1800000.
  EXPECT_EQ(greet->limitMs, 30 * 60000);
  EXPECT_EQ(greet->tty, board::DoorTty::Login) << "a login's pty by default";
  EXPECT_EQ(file.find("lord-2")->tty, board::DoorTty::Raw);
  // The defaults, and a program found in the search path.
  const board::DoorConfig* lord = file.find("lord-2");
  ASSERT_NE(lord, nullptr);
  EXPECT_EQ(lord->command, std::vector<std::string>{program()});
  EXPECT_EQ(lord->dropKind, DropKind::DoorSys);
  EXPECT_EQ(lord->io, DoorIo::Stdio);
  EXPECT_EQ(lord->nodes, 1);
  // With no "minutes" the limit is 60 minutes, 3600000 ms.
  EXPECT_EQ(lord->limitMs, 60 * 60000);
  // A written 0 stays 0 and is not replaced by the 60-minute default, so a missing key and a zero
  // differ.
  EXPECT_EQ(file.find("INFO")->limitMs, 0);
  // 0.05 * 60000 = 3000, so the value must not be cut to whole minutes first, which would give 0.
  EXPECT_EQ(file.find("SHORT")->limitMs, 3000) << "a fraction of a minute";
  EXPECT_EQ(file.find("MISSING"), nullptr);
}

TEST_F(DoorsFileTest, RefusesEachFaultInOneLineNamingTheDoor) {
  // Wraps a door's JSON body as the door BAD, the name the messages must then give.
  const auto door = [&](const std::string& body) { return R"({"doors": {"BAD": )" + body + "}}"; };
  // A valid "command" member without its braces, so that a row can add one bad key to it and that
  // key is the only fault in the door.
  const std::string ok = R"("command": [")" + program() + R"("])";
  // error is a part of the message, not the whole of it. Rows whose fault lies outside a door,
  // such as a missing "doors" object, expect no door name. The 1441 minutes in one row are one
  // more than the 24 * 60 = 1440 of a day.
  struct Case {
    const char* name;
    std::string json;
    const char* error;
  } cases[] = {
      {"not JSON", R"({"doors": {"BAD": )", "not JSON"},
      {"no doors", R"({"door": {}})", "no \"doors\" object"},
      {"a missing program", door(R"({"command": ["/no/such/door"]})"),
       "door BAD: the program /no/such/door is missing"},
      {"a program not in PATH", door(R"({"command": ["nosuchdoor"]})"),
       "door BAD: the program nosuchdoor is missing"},
      {"a program that is no executable", door(R"({"command": [")" + path() + R"(/plain"]})"),
       "is no executable file"},
      {"an unknown drop file kind", door("{" + ok + R"(, "dropfile": "chain.txt"})"),
       "door BAD: \"dropfile\" \"chain.txt\" is none of"},
      {"an unknown io", door("{" + ok + R"(, "io": "serial"})"), "door BAD: \"io\""},
      {"an unknown tty", door("{" + ok + R"(, "tty": "cooked"})"),
       "door BAD: \"tty\" \"cooked\" is neither login nor raw"},
      {"a socket without door32.sys",
       door("{" + ok + R"(, "io": "socket", "dropfile": "door.sys"})"),
       "door BAD: io \"socket\" needs dropfile door32.sys"},
      {"an unknown substitution", door(R"({"command": [")" + program() + R"(", "{password}"]})"),
       "door BAD: \"command\" has {password}"},
      {"a substitution in the program", door(R"({"command": ["{dir}/door"]})"),
       "door BAD: the program's name"},
      {"no command", door(R"({"dropfile": "door32.sys"})"), "door BAD: no \"command\""},
      {"an empty command", door(R"({"command": []})"), "door BAD: \"command\" is not a list"},
      {"a command that is a shell line", door(R"({"command": "greet && rm -rf ~"})"),
       "door BAD: \"command\" is not a list"},
      {"nodes 0", door("{" + ok + R"(, "nodes": 0})"), "door BAD: \"nodes\""},
      {"nodes as text", door("{" + ok + R"(, "nodes": "4"})"), "door BAD: \"nodes\""},
      {"minutes below 0", door("{" + ok + R"(, "minutes": -1})"), "door BAD: \"minutes\""},
      {"minutes as text", door("{" + ok + R"(, "minutes": "5"})"), "door BAD: \"minutes\""},
      {"minutes over a day", door("{" + ok + R"(, "minutes": 1441})"), "door BAD: \"minutes\""},
      {"an unknown key", door("{" + ok + R"(, "node": 2})"), "door BAD: unknown key \"node\""},
      {"a name that is a path", R"({"doors": {"../x": {)" + ok + "}}}", "door ../x: the name"},
  };
  for (const Case& c : cases) {
    try {
      board::ParseDoorsFile(c.json, path());
      // Reached only when the parser did not throw. ADD_FAILURE does not leave the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "case " << c.name << ": accepted";
    } catch (const DoorsFileError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(c.error), std::string::npos) << "case " << c.name << ": " << what;
      // The message must hold no line break, even where it quotes text from the file.
      EXPECT_EQ(what.find('\n'), std::string::npos) << "case " << c.name << ": " << what;
    }
  }
}

// A caller's name that begins with '-' must not reach a door as an option: warned at start.
TEST_F(DoorsFileTest, WarnsOfANameWhereAnOptionWouldBe) {
  // A name is warned of where a program could read it as an option. An earlier "--" ends the
  // options, and a one-letter option such as -u takes the next argument as its value. A long
  // option such as --verbose may take none, so the name after it is still warned of. In "-D
  // {dropfile} {handle}" the drop file is the value of -D, which leaves the handle exposed.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool warned;
  } cases[] = {
      {"the name alone", {"{user}"}, true},
      {"the handle alone", {"-D", "{dropfile}", "{handle}"}, true},
      {"the name after --", {"--", "{user}"}, false},
      {"the name after -- further on", {"-x", "--", "{dropfile}", "{user}"}, false},
      {"the value of a one-letter option", {"-u", "{user}"}, false},
      {"inside an option of its own", {"-N{node}", "--name={user}"}, false},
      {"the name after a long option", {"--verbose", "{user}"}, true},
  };
  for (const Case& c : cases) {
    board::DoorsFile file;
    board::DoorConfig door;
    door.name = "GAME";
    door.command = {program()};
    // The case's arguments go after the program, which stays first in the command. The config is
    // built by hand here, without the parser.
    door.command.insert(door.command.end(), c.arguments.begin(), c.arguments.end());
    file.doors["GAME"] = door;
    const std::vector<std::string> warnings = board::DoorsFileWarnings(file);
    EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u) << "case " << c.name;
    if (!warnings.empty()) {
      // rfind with position 0 can match only at the start, so this tests that the warning begins
      // with the door's name.
      EXPECT_EQ(warnings[0].rfind("door GAME: argument ", 0), 0u) << warnings[0];
      EXPECT_NE(warnings[0].find("put \"--\" before it"), std::string::npos) << warnings[0];
    }
  }
}

TEST_F(DoorsFileTest, LoadNamesTheFile) {
  // The list is never closed, so the parser refuses the text. LoadDoorsFile must then put the
  // file's path before the parser's own message.
  temp_.write("doors.json", "[1, 2");
  try {
    board::LoadDoorsFile(temp_.file("doors.json"));
    ADD_FAILURE() << "accepted";
  } catch (const DoorsFileError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(temp_.file("doors.json") + ": not JSON", 0), 0u)
        << error.what();
  }
  EXPECT_THROW(board::LoadDoorsFile(temp_.file("missing.json")), DoorsFileError);
  // One byte more than the limit.
  temp_.write("huge.json", std::string(board::kMaxDoorsFileBytes + 1, ' '));
  EXPECT_THROW(board::LoadDoorsFile(temp_.file("huge.json")), DoorsFileError);
}

TEST(DoorArguments, SubstitutesEachPlaceholderOnceWithoutAShell) {
  board::DoorConfig door;
  // The placeholders stand alone, after a prefix, before a suffix and side by side, and "plain"
  // has none. Each argument must give exactly one in the result, in the same order.
  door.command = {"/opt/door",  "{dropfile}", "-N{node}",     "{dir}/x",
                  "-H{handle}", "{user}",     "{user}{node}", "plain"};
  board::DoorRun run;
  run.dropFile = "/state/nodes/3/DOOR32.SYS";
  run.dir = "/state/nodes/3";
  run.node = 3;
  run.handle = 3;
  // A name that looks like a placeholder or a shell line stays one argument, as it is.
  run.user = "{dropfile}; rm -rf ~";
  // Text put in for a placeholder is not searched again: "{user}{node}" becomes the name as it is
  // followed by 3, and the "{dropfile}" inside the name is not turned into the path. The spaces
  // and the semicolon do not split the argument either.
  EXPECT_EQ(
      board::DoorArguments(door, run),
      (std::vector<std::string>{"/opt/door", "/state/nodes/3/DOOR32.SYS", "-N3", "/state/nodes/3/x",
                                "-H3", "{dropfile}; rm -rf ~", "{dropfile}; rm -rf ~3", "plain"}));
}

TEST(DoorName, LettersDigitsAndDashesOnly) {
  // The last name has 16 characters, the longest accepted here; the list below has one of 17 that
  // is refused. An underscore passes as well.
  for (const char* good : {"GREET", "lord-2", "a_b", "X", "ABCDEFGHIJKLMNOP"})
    EXPECT_TRUE(board::IsDoorName(good)) << "case " << good;
  // The empty name is refused, and so are a space, a slash and a dot, which keeps a name such as
  // "../x" from being a path.
  for (const char* bad : {"", "a b", "../x", "a/b", "door.1", "ABCDEFGHIJKLMNOPQ"})
    EXPECT_FALSE(board::IsDoorName(bad)) << "case " << bad;
}

}  // namespace
