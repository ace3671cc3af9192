// The sample board script in dist/: run as a board runs a door, it hands the caller to the
// lightbar and carries out the choice by the result file (the option's action, else its hotkey).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "door_mode/stand_in_board.h"
#include "support/needed_programs.h"
#include "support/piped_program.h"
#include "support/run_program.h"

namespace {

TEST(BoardScript, CarriesOutTheCallersChoice) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"jq", "jq"}}));
  struct Case {
    const char* name;
    const char* keys;  // each typed once the screen it answers is shown
    int status;
    const char* says;  // on standard error; empty: nothing
  } cases[] = {
      {"goodbye, by its action", "g", 100, "the caller chose G (Goodbye) -> goodbye"},
      {"into a menu and back, then an option the script leaves to the board", "fbm", 0,
       "the caller chose M (Messages)"},
      {"no choice: the caller hangs up", "", 0, ""},
  };
  // Keys that lead to another menu, and the text of it that the next key waits for.
  const std::map<char, const char*> shownAfter = {{'f', "Back to main"}, {'b', "Goodbye"}};
  const test::DoorMenus dirs;
  for (const auto& c : cases) {
    test::TempDir files;
    files.write(
        "DOOR32.SYS",
        "0\r\n0\r\n38400\r\nStand-in BBS\r\n7\r\nJohn Smith\r\njs\r\n50\r\n30\r\n1\r\n2\r\n");
    // The caller on a pipe that stays open past the terminal probe (which a pipe never
    // answers); one key at a time, as typed, each once its menu is on the screen.
    test::PipedProgram board(
        "/usr/bin/env",
        {"LIGHTBAR=" + test::BuildPath("lightbar"), "LIGHTBAR_MENUS=" + dirs.menus.path(),
         "/bin/sh", test::SourcePath("dist/lightbar-door.sh"), files.file("DOOR32.SYS")});
    ASSERT_TRUE(board.waitForOutput("Goodbye")) << "case " << c.name << ": " << board.out();
    for (const char* key = c.keys; *key; ++key) {
      const size_t shown = board.out().size();
      board.type(std::string(1, *key));
      if (const auto next = shownAfter.find(*key); next != shownAfter.end()) {
        ASSERT_TRUE(board.waitForOutput(next->second, shown))
            << "case " << c.name << ", key " << *key << ": " << board.out();
      }
    }
    if (!*c.keys) board.hangUp();
    const auto run = board.finish();
    EXPECT_EQ(run.status, c.status) << "case " << c.name << ": " << run.err;
    if (*c.says) {
      EXPECT_NE(run.err.find(c.says), std::string::npos) << "case " << c.name << ": " << run.err;
    } else {
      EXPECT_EQ(run.err, "") << "case " << c.name;
    }
  }
}

// The board hangs the script up (or ends it) while the door runs: the door gets the signal,
// the script's temporary directory goes, and the script ends as the signal ends a program.
TEST(BoardScript, AHangUpLeavesNothingBehind) {
  struct Case {
    const char* signal;
    int status;
  } cases[] = {{"HUP", 128 + 1}, {"TERM", 128 + 15}};
  for (const Case& c : cases) {
    test::TempDir files;
    files.write("DOOR32.SYS",
                "0\r\n0\r\n38400\r\nBBS\r\n7\r\nJohn\r\njs\r\n50\r\n30\r\n1\r\n2\r\n");
    // A door that says it runs, then waits for its end.
    files.write("door", "#!/bin/sh\necho started > \"$FIFO\"\nexec sleep 30\n");
    std::filesystem::create_directory(files.file("tmp"));
    const std::string script = test::SourcePath("dist/lightbar-door.sh");
    const auto run = test::RunProgram(
        "/bin/sh", {"-c", "cd '" + files.path() +
                              "' && chmod +x door && mkfifo fifo && FIFO=fifo TMPDIR=tmp "
                              "LIGHTBAR=./door sh " +
                              script + " DOOR32.SYS & script=$!; " + "read started < fifo; kill -" +
                              c.signal + " $script; " + "wait $script; echo status=$?; ls -A tmp"});
    EXPECT_EQ(run.out, "status=" + std::to_string(c.status) + "\n")
        << "case " << c.signal << ": " << run.err;
  }
}

}  // namespace
