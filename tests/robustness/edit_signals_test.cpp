// The local session (`lightbar run` in tmux) killed by SIGTERM or SIGHUP while the sysop edits
// blocks: the terminal gets its modes back, and the highlight file holds whole records only.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/menu_files.h"
#include "support/needed_programs.h"
#include "support/run_program.h"

namespace robustness {
namespace {

using namespace std::chrono_literals;

// Drives the program through a real terminal: each round starts a tmux server of its own, runs the
// program in its pane, types keys with send-keys and reads the screen with capture-pane. The
// pane's shell script and the test talk through small files in `work`, while `menus` holds the
// menu being edited. Nothing signals readiness directly, so each step polls for its effect before
// the next one starts. `started` and `server` carry the tmux state from round to round and into
// TearDown.
class EditSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"tmux", "tmux"}}));
    work.write("tmux.conf", "set -g default-shell /bin/sh\n");
    menus.write(
        "MAIN.PBM",
        test::MenuFileBytes({"", 7, 15, {{"Apples", 'A'}, {"Bananas", 'B'}, {"Cherries", 'C'}}}));
    menus.write("MAIN.GLM", test::HighlightFileBytes({{'A', 0x10, 1, 1, 8, 1, 0},
                                                      {'B', 0x40, 1, 2, 8, 2, 0},
                                                      {'C', 0x20, 1, 3, 8, 3, 0}}));
  }
  void TearDown() override {
    if (started) tmux({"kill-server"});
  }

  test::ProgramResult tmux(std::vector<std::string> args) {
    // A socket in the test's own directory keeps these commands away from any tmux server the user
    // already runs.
    args.insert(args.begin(), {"LC_ALL=C.UTF-8", "tmux", "-S",
                               work.file("tmux" + std::to_string(server) + ".sock"), "-f",
                               work.file("tmux.conf")});
    return test::RunProgram("/usr/bin/env", args);
  }
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  // Polls every 20 ms and gives up with false after 5 seconds, so a missing effect fails the test
  // instead of hanging it.
  bool waitUntil(const std::function<bool()>& ready) {
    for (auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms))
      if (ready()) return true;
    return false;
  }
  bool exists(const std::string& name) { return std::ifstream(work.file(name)).good(); }

  test::TempDir menus;
  test::TempDir work;
  bool started = false;
  int server = 0;
};

TEST_F(EditSignals, KilledWhileEditingLeavesWholeRecords) {
  const std::string original = menus.read("MAIN.GLM");
  for (const int signal : {SIGTERM, SIGHUP}) {
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    // The round before left an edited record; without this the wait for a first write below would
    // succeed at once.
    menus.write("MAIN.GLM", original);
    // A `status` left from the last round would pass for this round's exit.
    for (const char* file : {"pid", "status", "before", "after"})
      std::filesystem::remove(work.file(file));
    const std::string dir = work.path();
    const std::string run = "env TERM=tmux-256color " + test::BuildPath("lightbar") +
                            " run --menus " + menus.path() + " --menu MAIN";
    // `exec` keeps the process id, so the number in `pid` is the one to signal. `status` gets its
    // name by mv only after `after` is written, so once it exists both are complete. The sleep
    // keeps the pane open for the questions asked after the exit.
    const std::string script = "ulimit -c 0; stty -g > " + dir + "/before; sh -c 'echo $$ > " +
                               dir + "/pid; exec " + run + "'; echo $? > " + dir +
                               "/status.new; stty -g > " + dir + "/after; mv " + dir +
                               "/status.new " + dir + "/status; sleep 60";
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "t", script}).status, 0);
    started = true;
    ASSERT_TRUE(waitUntil([&] {
      return tmux({"capture-pane", "-p", "-t", "t"}).out.find("Cherries") != std::string::npos;
    })) << name
        << ": no menu";
    ASSERT_TRUE(waitUntil([&] { return exists("pid"); })) << name;

    // Edit mode; a first block for Apples, then more as fast as the keys come.
    keys({"M-f"});
    ASSERT_TRUE(waitUntil([&] {
      return tmux({"capture-pane", "-p", "-t", "t"}).out.find("EDIT MODE") != std::string::npos;
    })) << name
        << ": no edit mode";
    keys({"Space", "Right", "Right", "Space"});
    ASSERT_TRUE(waitUntil([&] { return menus.read("MAIN.GLM") != original; }))
        << name << ": no record written";
    // 40 rounds of four keys go out in one call, and the signal follows without a wait, so it can
    // land while edits are still being worked through.
    std::vector<std::string> burst;
    for (int i = 0; i < 40; ++i) burst.insert(burst.end(), {"Space", "Right", "Space", "F10"});
    keys(burst);
    ASSERT_EQ(kill(std::stoi(work.read("pid")), signal), 0) << name;

    ASSERT_TRUE(waitUntil([&] { return exists("status"); })) << name;
    // The shell reports death by a signal as 128 plus its number: 143 for SIGTERM, 129 for SIGHUP.
    EXPECT_EQ(work.read("status"), std::to_string(128 + signal) + "\n") << name;
    EXPECT_EQ(work.read("before"), work.read("after")) << name << ": terminal modes";
    // Alternate screen off, cursor visible.
    EXPECT_EQ(tmux({"display", "-p", "-t", "t", "#{alternate_on} #{cursor_flag}"}).out, "0 1\n")
        << name;
    const std::string after = menus.read("MAIN.GLM");
    ASSERT_EQ(after.size(), original.size()) << name;  // Apples' own record, rewritten in place
    EXPECT_EQ(after.substr(128), original.substr(128)) << name;
    EXPECT_EQ(after[0], 'A') << name;
    // The fields fill bytes 0 to 6 of the 128-byte record; the other 121 must still be zero.
    EXPECT_EQ(after.substr(7, 121), std::string(121, '\0')) << name;
    tmux({"kill-server"});
    // A failed ASSERT leaves before this line, and TearDown then stops the server.
    started = false;
    ++server;
  }
}

}  // namespace
}  // namespace robustness
