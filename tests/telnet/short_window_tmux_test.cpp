// A caller whose window holds less than the menu, through a real telnet client in a tmux pane:
// past the notice, the pane shows the top left of the node's local screen cell for cell, the
// bar on its option's row, and a window made large enough gets the whole menu.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "board/host_console/console.h"
#include "pc/bios.h"
#include "pc/memory.h"
#include "support/menu_files.h"
#include "support/needed_programs.h"
#include "support/tmux_pane.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"

namespace {

constexpr int kBarColour = 0x1F;  // tmux shows its background as SGR 44

// 25 rows of text to the 79th column, each its own, so that a row shown twice or out of place
// shows; the options' bars reach past the 60th column.
std::string TallScreen() {
  std::string ans = "\x1b[2J";
  for (int row = 1; row <= 25; ++row) {
    char head[32];
    std::snprintf(head, sizeof head, "\x1b[%d;1H\x1b[%dm", row, 31 + row % 7);
    std::string text = "Row " + std::to_string(row) + " ";
    while (text.size() < 79) text += static_cast<char>('a' + (row + text.size()) % 26);
    ans += head + text;
  }
  return ans + "\x1b[0m";
}

// Options on rows 16, 18 and 22 (below a 20-row window), from column 50 to 75.
constexpr int kFilesRow = 16;
constexpr int kMessagesRow = 18;
constexpr int kGoodbyeRow = 22;

// The pane's cells as its SGR capture draws them on a terminal of the pane's size.
class PaneCells {
 public:
  PaneCells(const std::string& captured, int cols, int rows) {
    screen_.setMode(cols, rows);
    int row = 1;
    size_t start = 0;
    while (start < captured.size() && row <= rows) {
      const size_t end = captured.find('\n', start);
      const std::string line =
          "\x1b[" + std::to_string(row) + ";1H" + captured.substr(start, end - start);
      ansi_.feed({reinterpret_cast<const uint8_t*>(line.data()), line.size()});
      if (end == std::string::npos) break;
      start = end + 1;
      ++row;
    }
  }
  uint8_t character(int col, int row) const { return screen_.character(col, row); }
  uint8_t attribute(int col, int row) const { return screen_.attribute(col, row); }

 private:
  pc::Memory memory_;
  pc::TextScreen screen_{memory_};
  board::AnsiInterpreter ansi_{screen_};
};

// Every cell of the pane against the same cell of the node's screen dump: its character, and
// its colours (a blank by its background only, as a person sees it). Empty when all match.
std::string Differences(const PaneCells& pane, int cols, int rows, const nlohmann::json& local) {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    const std::string chars = local["screen"]["chars"][static_cast<size_t>(row - 1)];
    const std::string attrs = local["screen"]["attrs"][static_cast<size_t>(row - 1)];
    for (int col = 1; col <= cols; ++col) {
      const auto want = static_cast<uint8_t>(chars[static_cast<size_t>(col - 1)]);
      const auto wantAttribute = static_cast<uint8_t>(
          std::stoi(attrs.substr(static_cast<size_t>(col - 1) * 2, 2), nullptr, 16));
      const uint8_t got = pane.character(col, row);
      const uint8_t gotAttribute = pane.attribute(col, row);
      const uint8_t mask = want == ' ' ? 0x70 : 0xFF;
      if (got != want || (gotAttribute & mask) != (wantAttribute & mask)) {
        char cell[80];
        std::snprintf(cell, sizeof cell, "(%d,%d): '%c' %02X, local '%c' %02X\n", col, row, got,
                      gotAttribute, want, wantAttribute);
        out += cell;
      }
    }
  }
  return out;
}

// Waits until the pane's row `row` shows the bar (0: no row need), and the row `unlit` does not.
bool WaitForBar(test::TmuxPane& pane, int row, int unlit) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((row > 0 && pane.row(row).find("44m") == std::string::npos) ||
         pane.row(unlit).find("44m") != std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(ServeTelnetShortWindow, ThePaneShowsTheTopLeftOfTheLocalScreenThenAllOfIt) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  const std::string telnet = test::FindProgram("telnet");
  const std::string tmux = test::FindProgram("tmux");
  test::ServeMenus dirs;
  dirs.menus.write("MAIN.ANS", TallScreen());
  dirs.menus.write("MAIN.GLM", test::HighlightFileBytes({{'F', kBarColour, 50, 16, 75, 16},
                                                         {'M', kBarColour, 50, 18, 75, 18},
                                                         {'G', kBarColour, 50, 22, 75, 22}}));
  struct Case {
    int cols;
    int rows;
  } cases[] = {{80, 20}, {60, 25}};
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    std::remove(dirs.screens.file("node-1.json").c_str());
    // A server of its own for each case: its one caller is node 1.
    test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN",
                               "--dump-screens", dirs.screens.path()});
    test::TmuxPane pane(tmux, telnet + " 127.0.0.1 " + std::to_string(server.port()) + "; sleep 60",
                        c.cols, c.rows);
    ASSERT_TRUE(pane.waitFor("make it larger")) << name << ":\n" << pane.capture();
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor("Row 1 ")) << name << ":\n" << pane.capture() << server.log();
    ASSERT_TRUE(WaitForBar(pane, kFilesRow, kMessagesRow)) << name << ":\n" << pane.capture(true);
    // To Messages, to Goodbye (below a short window), back up to Messages, each settled.
    pane.keys("Down");
    ASSERT_TRUE(WaitForBar(pane, kMessagesRow, kFilesRow)) << name << ":\n" << pane.capture(true);
    pane.keys("Down");
    ASSERT_TRUE(WaitForBar(pane, 0, kMessagesRow)) << name << ":\n" << pane.capture(true);
    pane.keys("Up");
    ASSERT_TRUE(WaitForBar(pane, kMessagesRow, kFilesRow)) << name << ":\n" << pane.capture(true);
    const std::string shortCapture = pane.capture(true);

    // The window made as large as the menu: the whole screen is drawn.
    pane.resize(80, 25);
    ASSERT_TRUE(pane.waitForRow(25, "Row 25 ")) << name << ":\n" << pane.capture(true);
    ASSERT_TRUE(WaitForBar(pane, kMessagesRow, kFilesRow)) << name << ":\n" << pane.capture(true);
    // The moves stream again: down to Goodbye, shown now, and back.
    pane.keys("Down");
    ASSERT_TRUE(WaitForBar(pane, kGoodbyeRow, kMessagesRow)) << name << ":\n" << pane.capture(true);
    pane.keys("Up");
    ASSERT_TRUE(WaitForBar(pane, kMessagesRow, kGoodbyeRow)) << name << ":\n" << pane.capture(true);
    const std::string wholeCapture = pane.capture(true);

    // The caller hangs up: the node leaves its screen as it stood.
    pane.keys("C-]");
    ASSERT_TRUE(pane.waitFor("telnet>")) << name << ":\n" << pane.capture();
    pane.keys("close");
    pane.keys("Enter");
    const nlohmann::json local = dirs.waitForScreen(1);
    ASSERT_FALSE(local.is_null()) << name << ": " << server.log();
    // The screen is as wide as the art needs, or the window where it is wider.
    const int cols = local["screen"]["cols"];
    ASSERT_EQ(cols, c.cols < 79 ? 79 : 80) << name;
    ASSERT_EQ(local["screen"]["rows"], 25) << name;
    EXPECT_EQ(Differences(PaneCells(shortCapture, c.cols, c.rows), c.cols, c.rows, local), "")
        << name << ", short:\n"
        << shortCapture;
    EXPECT_EQ(Differences(PaneCells(wholeCapture, 80, 25), cols, 25, local), "")
        << name << ", whole:\n"
        << wholeCapture;
  }
}

}  // namespace
