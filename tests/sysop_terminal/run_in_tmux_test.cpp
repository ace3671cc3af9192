// `lightbar run` in a real terminal: tmux plays the user's terminal, its key presses move the
// highlight, and capture-pane shows what the session drew.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/menu_files.h"
#include "support/needed_programs.h"
#include "support/run_program.h"

namespace {

using namespace std::chrono_literals;

// One row of the pane: its characters (UTF-8, one string per cell) and each cell's background
// as the SGR codes gave it ("" for the terminal's default).
struct PaneRow {
  std::vector<std::string> cells;
  std::vector<std::string> backgrounds;

  std::string text(size_t from, size_t count) const {
    std::string out;
    for (size_t i = from; i < from + count && i < cells.size(); ++i) out += cells[i];
    return out;
  }
};

// The SGR parameters of one sequence, as far as they change the background.
void ApplySgr(const std::string& params, std::string& background) {
  std::vector<int> values;
  std::stringstream in(params);
  for (std::string field; std::getline(in, field, ';');)
    values.push_back(field.empty() ? 0 : std::stoi(field));
  if (values.empty()) values.push_back(0);
  for (size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0 || v == 49) {
      background.clear();
    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
      background = "c" + std::to_string(v);
    } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
      const size_t used = values[i + 1] == 5 ? 2 : values[i + 1] == 2 ? 4 : 1;
      if (v == 48) {
        background = "x";
        for (size_t k = i + 1; k <= i + used && k < values.size(); ++k)
          background += ";" + std::to_string(values[k]);
      }
      i += used;
    }
  }
}

// capture-pane -p -e output, row by row; the colours carry over from one row to the next.
std::vector<PaneRow> ParsePane(const std::string& captured) {
  std::vector<PaneRow> rows(1);
  std::string background;
  for (size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      const size_t end = captured.find_first_of("ABCDEFGHJKSTfhlmsu", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') ApplySgr(captured.substr(i + 2, end - i - 2), background);
      i = end + 1;
    } else {
      const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      rows.back().cells.push_back(captured.substr(i, length));
      rows.back().backgrounds.push_back(background);
      i += length;
    }
  }
  return rows;
}

class RunInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"tmux", "tmux"}}));
    work.write("tmux.conf", "set -g default-shell /bin/sh\n");  // the panes' scripts are sh
    menus.write("MAIN.PBM",
                test::MenuFileBytes(
                    {"", 7, 15, {{"Apples", 'A'}, {"Bananas", 'B'}, {"\x03 Cherries \x7f", 'C'}}}));
    // Rows 1 to 3 hold the option texts; each option lights up on its own background.
    menus.write("MAIN.GLM", test::HighlightFileBytes({{'A', 0x10, 1, 1, 8, 1, 0},
                                                      {'B', 0x40, 1, 2, 8, 2, 0},
                                                      {'C', 0x20, 1, 3, 8, 3, 0}}));
  }

  void TearDown() override { stop(); }

  // Ends the tmux server; the next one gets a socket of its own, as this one may still be
  // on its way out.
  void stop() {
    if (started) tmux({"kill-server"});
    started = false;
    ++server;
  }

  test::ProgramResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"LC_ALL=C.UTF-8", "tmux", "-S",
                               work.file("tmux" + std::to_string(server) + ".sock"), "-f",
                               work.file("tmux.conf")});
    return test::RunProgram("/usr/bin/env", args);
  }

  // Starts a pane of 80 x 25 that runs `command` in a shell, keeping the terminal's modes
  // before and after in files, then the exit status; the pane stays open afterwards.
  void start(const std::string& command) {
    const std::string dir = work.path();
    const std::string script = "stty -g > " + dir + "/before; " + command + "; echo $? > " + dir +
                               "/status.new; stty -g > " + dir + "/after; mv " + dir +
                               "/status.new " + dir + "/status; sleep 60";
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "t", script}).status, 0);
    started = true;
  }

  std::string runCommand(const std::string& extra) const {
    return "env TERM=tmux-256color " + test::BuildPath("lightbar") + " run --menus " +
           menus.path() + " --menu MAIN" + extra;
  }

  std::vector<PaneRow> pane() {
    return ParsePane(tmux({"capture-pane", "-p", "-e", "-t", "t"}).out);
  }

  // Waits until the pane satisfies `ready`; false after five seconds.
  bool waitFor(const std::function<bool(const std::vector<PaneRow>&)>& ready) {
    for (auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until;) {
      if (ready(pane())) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  bool waitForFile(const std::string& name) {
    for (auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until;) {
      if (std::ifstream(work.file(name))) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::string paneFlags() {
    return tmux(
               {"display", "-p", "-t", "t", "#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"})
        .out;
  }

  test::TempDir menus;
  test::TempDir work;
  bool started = false;
  int server = 0;
};

// The backgrounds of the first eight cells of a row, the highlight's width.
std::string Backgrounds(const std::vector<PaneRow>& rows, size_t row) {
  std::string out;
  if (row >= rows.size()) return out;
  for (size_t col = 0; col < 8 && col < rows[row].backgrounds.size(); ++col)
    out += rows[row].backgrounds[col] + "|";
  return out;
}

TEST_F(RunInTmux, TheHighlightMovesAndEnterSelects) {
  start(runCommand(" --once --no-first-highlight > " + work.file("out")));
  std::vector<PaneRow> before;
  ASSERT_TRUE(waitFor([&](const auto& rows) {
    before = rows;
    return rows.size() > 3 && rows[0].text(0, 6) == "Apples";
  })) << "no menu";
  EXPECT_EQ(before[2].text(0, 12), "\u2665 Cherries \u2302");
  EXPECT_EQ(paneFlags(), "1 1 1\n");  // alternate screen, cursor shown, keypad keys

  tmux({"send-keys", "-t", "t", "Down"});
  ASSERT_TRUE(waitFor([&](const auto& rows) {
    return Backgrounds(rows, 0) != Backgrounds(before, 0);
  })) << "Down did not light up the first option";
  auto rows = pane();
  EXPECT_EQ(Backgrounds(rows, 1), Backgrounds(before, 1));
  const std::string firstLit = Backgrounds(rows, 0);

  tmux({"send-keys", "-t", "t", "Down"});
  ASSERT_TRUE(waitFor([&](const auto& now) {
    return Backgrounds(now, 1) != Backgrounds(before, 1);
  })) << "the second Down did not move the highlight";
  rows = pane();
  EXPECT_EQ(Backgrounds(rows, 0), Backgrounds(before, 0)) << "the first option stayed lit";
  EXPECT_NE(Backgrounds(rows, 1), firstLit) << "both options light up in the same colour";

  tmux({"send-keys", "-t", "t", "Enter"});
  ASSERT_TRUE(waitForFile("status"));
  EXPECT_EQ(work.read("status"), "0\n");
  EXPECT_EQ(work.read("out"), "B\n");
  EXPECT_EQ(work.read("before"), work.read("after")) << "terminal modes not restored";
  EXPECT_EQ(paneFlags(), "0 1 0\n");
}

// Regression: Enter with nothing lit printed a carriage return, although no choice was made.
TEST_F(RunInTmux, EnterWithNothingLitPrintsNothing) {
  start(runCommand(" --once --no-first-highlight > " + work.file("out")));
  ASSERT_TRUE(waitFor([](const auto& rows) {
    return rows.size() > 3 && rows[0].text(0, 6) == "Apples";
  })) << "no menu";
  tmux({"send-keys", "-t", "t", "Enter"});
  ASSERT_TRUE(waitForFile("status"));
  EXPECT_EQ(work.read("status"), "0\n");
  EXPECT_EQ(work.read("out"), "");
}

TEST_F(RunInTmux, SignalsRestoreTheTerminal) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGSEGV", SIGSEGV}};
  for (const auto& c : cases) {
    std::remove(work.file("status").c_str());
    std::remove(work.file("pid").c_str());
    start("ulimit -c 0; sh -c 'echo $$ > " + work.file("pid") + "; exec " + runCommand("") + "'");
    ASSERT_TRUE(waitFor([](const auto& rows) {
      return rows.size() > 3 && rows[0].text(0, 6) == "Apples";
    })) << "case "
        << c.name;
    ASSERT_TRUE(waitForFile("pid")) << "case " << c.name;
    const pid_t pid = std::stoi(work.read("pid"));
    ASSERT_EQ(kill(pid, c.signal), 0) << "case " << c.name;
    ASSERT_TRUE(waitForFile("status")) << "case " << c.name;
    EXPECT_EQ(work.read("status"), std::to_string(128 + c.signal) + "\n") << "case " << c.name;
    EXPECT_EQ(work.read("before"), work.read("after")) << "case " << c.name << ": modes";
    EXPECT_EQ(paneFlags(), "0 1 0\n") << "case " << c.name;
    stop();
  }
}

}  // namespace
