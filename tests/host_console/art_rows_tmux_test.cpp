// Rows of menu art drawn by the interpreter and by a real terminal (tmux, its output sent as it
// stands, without the line discipline's LF to CR LF): the same cells, full-width rows and bare
// line feeds included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_console/terminal.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/screen_text.h"
#include "support/tmux_pane.h"

namespace {

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The pane's rows, as many as the screen has.
std::vector<std::string> PaneRows(const std::string& capture) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (rows.size() < 25 && start <= capture.size()) {
    const size_t end = capture.find('\n', start);
    rows.push_back(Trimmed(capture.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  rows.resize(25);
  return rows;
}

TEST(ArtRowsInTmux, TheInterpreterDrawsWhatARealTerminalDraws) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"tmux", "tmux"}}));
  const std::string tmux = test::FindProgram("tmux");
  const std::string full(80, '=');
  std::string tall;
  for (int row = 1; row <= 27; ++row) tall += "row " + std::to_string(row) + "\n";
  struct Case {
    const char* name;
    std::string art;
  } cases[] = {
      {"full rows and LF", full + "\n" + full + "\nnext\n"},
      {"full rows and CR LF", full + "\r\n" + full + "\r\nnext\r\n"},
      {"a full row and a cursor move", full + "\x1b[Bnext\x1b[5;1Hfifth"},
      {"a full row and LF at the bottom", "\x1b[25;1H" + full + "\nlast"},
      {"short rows and LF: a staircase", "one\ntwo\nthree\n"},
      {"more rows than the screen", tall + "end"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("art.ans", c.art + "#");
    test::TmuxPane pane(tmux, "stty -opost; cat " + dir.file("art.ans") + "; sleep 60");
    ASSERT_TRUE(pane.waitFor("#")) << "case " << c.name << ": " << pane.capture();
    const std::vector<std::string> shown = PaneRows(pane.capture());

    console_test::Terminal local(80, 25);
    local.feed(c.art + "#");
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(Trimmed(RowText(local.screen, row)), shown[static_cast<size_t>(row - 1)])
          << "case " << c.name << ", row " << row;
  }
}

}  // namespace
