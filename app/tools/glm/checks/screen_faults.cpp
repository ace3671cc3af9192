#include "app/tools/glm/checks/screen_faults.h"

#include <algorithm>
#include <set>

#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/menu/screen_options.h"
#include "board/board.h"
#include "board/menu_files/menu_screen.h"

namespace app::tools::checks {

namespace {

using Kind = GlmFinding::Kind;

std::string Corner(int col, int row) {
  return "(" + std::to_string(col) + "," + std::to_string(row) + ")";
}

std::string Rows(int count) {
  return std::to_string(count) + (count == 1 ? " row" : " rows");
}

// "3, 5-9, 12"
std::string RowList(const std::vector<int>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    out += (out.empty() ? "" : ", ") + std::to_string(rows[i]) +
           (j > i ? "-" + std::to_string(rows[j]) : "");
    i = j + 1;
  }
  return out;
}

GlmFinding AboutScreen(Kind kind, std::string check, std::string text, std::string sees,
                       std::string fix) {
  GlmFinding finding;
  finding.kind = kind;
  finding.option = "the menu screen";
  finding.text = std::move(text);
  finding.check = std::move(check);
  finding.sees = std::move(sees);
  finding.fix = std::move(fix);
  return finding;
}

class NoCaller : public board::InputDriver {
 public:
  bool awaitInput(board::Board&) override { return false; }
  bool idle(board::Board&) override { return false; }
};

}  // namespace

std::string ShownToAnotherCaller(const MenuPlace& place, const std::string& text) {
  board::BoardSettings settings;
  settings.menuDirectory = place.directory;
  settings.menuName = place.name;
  settings.cols = place.cols;
  settings.rows = place.rows;
  settings.caller.name = "Another Caller";
  settings.caller.node = 17;
  settings.caller.valueA = 4321;
  settings.caller.recordNumberA = 2;
  settings.caller.recordNumberB = 2;
  // A day and 61 minutes on: another date and another time.
  board::VirtualClock clock(board::RealClock().nowMs() + (24 * 60 + 61) * 60 * 1000);
  board::NoLine line;
  NoCaller caller;
  board::Board host(settings, clock, line, caller);
  return board::ShownItemText(host, text);
}

void CheckPromptScroll(const CallerView& view, std::vector<GlmFinding>& out) {
  const int moved = view.screen.scrolledRows;
  if (moved <= 0) return;
  const auto& anchors = view.screen.before.anchors;
  const auto& texts = view.screen.before.shownTexts;
  for (const size_t r : view.lit) {
    const size_t item = *view.itemFor(view.records[r].hotkey);
    const Anchor a = anchors[item];
    const Rect block = view.block(r);
    if (a.col == 0 || !block.contains(a.col, a.row) || block.contains(a.col, a.row - moved))
      continue;
    // Whose text the bar covers on the caller's screen.
    std::string under =
        (moved == 1 ? "the row" : Rows(moved)) + " below " + QuotedText(texts[item]);
    for (size_t other = 0; other < anchors.size(); ++other)
      if (other != item && anchors[other].col != 0 &&
          block.contains(anchors[other].col, anchors[other].row - moved))
        under = QuotedText(texts[other]);
    out.push_back(view.about(
        r, Kind::Mistake, "prompt-scroll",
        "the prompt's new line scrolls the screen up " + Rows(moved) +
            " after the module has found the option texts: this block, at " +
            Corner(block.left, block.top) + " over " + QuotedText(texts[item]) + ", lies " +
            Rows(moved) + " below that text on the caller's screen",
        "the bar on " + under + " while Enter chooses " + QuotedText(texts[item]),
        "leave the cursor above the last row after the screen (no CR LF after the last row, or "
        "art one row shorter); else write the blocks " +
            Rows(moved) +
            " higher (glm auto --force does); a block stored anew in edit mode, which finds "
            "the texts after the prompt, lands low again"));
  }
}

void CheckBlocksOverTexts(const CallerView& view, const GlmFile& file,
                          std::vector<GlmFinding>& out) {
  constexpr long kMarkCells = 4;
  const int moved = view.screen.scrolledRows;
  if (moved < 0) return;
  const int cols = view.place.cols;
  for (const size_t r : view.lit) {
    const size_t item = *view.itemFor(view.records[r].hotkey);
    const Anchor a = view.screen.before.anchors[item];
    const std::string& text = view.screen.before.shownTexts[item];
    const Rect block = view.block(r);
    // An absolute block stands where the sysop put it, text or none; one over the text where the
    // module finds it, before the prompt's scroll, is prompt-scroll's.
    if (file.record(r).relative == 0 || a.col == 0 || text.empty() ||
        (moved > 0 && block.contains(a.col, a.row)))
      continue;
    // The text's cells on the caller's screen, rows joined end to end as the module reads them,
    // and the mark before it ("[M] "), which a block may cover alone.
    bool covers = false;
    const long first = static_cast<long>(a.row - 1) * cols + (a.col - 1) - kMarkCells;
    for (long k = std::max(-first, 0L); k < static_cast<long>(text.size()) + kMarkCells && !covers;
         ++k) {
      const long cell = first + static_cast<long>(k);
      covers = block.contains(static_cast<int>(cell % cols) + 1,
                              static_cast<int>(cell / cols) + 1 - moved);
    }
    if (covers) continue;
    out.push_back(view.about(
        r, Kind::Mistake, "block-off-text",
        "the block, at " + Corner(block.left, block.top) + "-" + Corner(block.right, block.bottom) +
            ", covers nothing of its option's text " + QuotedText(text) +
            ", which the caller sees at " + Corner(a.col, a.row - moved),
        "the bar lights away from " + QuotedText(text) + " while Enter chooses it",
        "glm auto --force writes the blocks anew over the texts as the caller sees them (or "
        "move the block in edit mode)"));
  }
}

void CheckCornerLimits(const CallerView& view, const GlmFile& file, std::vector<GlmFinding>& out) {
  const auto& anchors = view.screen.before.anchors;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const lightbar::HighlightRecord r = file.record(i);
    if (r.hotkey == 0 || r.relative == 0) continue;
    const auto item = view.itemFor(r.hotkey);
    if (!item || anchors[*item].col == 0) continue;
    const int right = anchors[*item].col + std::max<int>(r.col1, r.col2);
    if (right <= kMaxCornerColumn) continue;
    const lightbar::HighlightRecord& landed = view.records[i];
    out.push_back(view.about(
        i, Kind::Mistake, "past-column-127",
        "the block reaches column " + std::to_string(right) +
            ", past column 127: corners are signed bytes, and the module adds them to the text's "
            "column in 8-bit arithmetic, so the block lands at " +
            Corner(landed.col1, landed.row1) + "-" + Corner(landed.col2, landed.row2),
        "no bar where " + QuotedText(view.screen.before.shownTexts[*item]) + " stands",
        "keep option texts and their blocks left of column 128; glm auto cuts its blocks at "
        "column 127"));
  }
}

void CheckCallerTexts(const CallerView& view, const GlmFile& file, std::vector<GlmFinding>& out) {
  std::set<uint8_t> named;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const lightbar::HighlightRecord r = file.record(i);
    if (r.hotkey == 0 || r.relative == 0 || !named.insert(r.hotkey).second) continue;
    const auto item = view.itemFor(r.hotkey);
    if (!item) continue;
    const std::string& here = view.screen.before.shownTexts[*item];
    const std::string other =
        ShownToAnotherCaller(view.place, std::string(view.items[*item].text()));
    if (other == here) continue;
    out.push_back(view.about(
        i, Kind::Warning, "caller-dependent-text",
        "relative to " + QuotedText(view.items[*item].text()) +
            ", which shows differently from caller to caller (" + QuotedText(here) +
            " for the tools' made-up caller, " + QuotedText(other) +
            " for another): the block's place is checked for one caller only",
        "for another caller the text may stand elsewhere or nowhere; without it the bar lands "
        "at the stored corners taken as columns and rows",
        "anchor the option on text that is the same for every caller (take the macro or code "
        "out of the option's text), or make the block absolute"));
  }
}

void CheckMarksWithoutOption(const CallerView& view, std::vector<GlmFinding>& out) {
  std::set<uint8_t> hotkeys;
  for (const auto& item : view.items) {
    const uint8_t h = item.hotkey();
    hotkeys.insert(h >= 'a' && h <= 'z' ? static_cast<uint8_t>(h - 'a' + 'A') : h);
  }
  std::vector<std::string> ignored;
  for (const ScreenOption& mark :
       FindScreenOptions(view.screen.before.cells, view.place.cols, ignored)) {
    if (hotkeys.count(mark.hotkey) != 0) continue;
    GlmFinding finding = AboutScreen(
        Kind::Warning, "mark-without-option",
        "the screen shows the key " + DescribeHotkey(mark.hotkey) + " with " +
            QuotedText(mark.text) + " at " + Corner(mark.col, mark.row) + ", but no option of " +
            view.place.name + ".PBM and GLOBAL.PBM has that hotkey",
        "nothing happens when " + ShownCharacter(mark.hotkey) + " is pressed",
        "add an option with the hotkey " + ShownCharacter(mark.hotkey) + " to the menu (" +
            view.place.name + ".menu.json, then menu make), or take the mark off the screen");
    finding.hotkey = mark.hotkey;
    out.push_back(std::move(finding));
  }
}

// Where the screen file writes the last column: the rows where a CR or LF follows with no
// cursor move (there a terminal that wraps at once and one that waits part ways), the rows
// whose line runs on past the last column (every terminal wraps those alike), and whether a line
// end follows the screen's last cell, which scrolls a terminal that wraps at once once more.
struct EdgeWrites {
  std::vector<int> rowsGoingOn;
  std::vector<int> rowsRunningOn;
  bool lastCell = false;
};

EdgeWrites ScreenEdgeWrites(const MenuPlace& place) {
  EdgeWrites out;
  if (!place.has(".ANS")) return out;
  board::BoardSettings settings;
  settings.cols = place.cols;
  settings.rows = place.rows;
  board::VirtualClock clock(0);
  board::NoLine line;
  NoCaller caller;
  board::Board host(settings, clock, line, caller);
  board::AnsiInterpreter& screen = host.console().interpreter();
  const auto note = [](std::vector<int>& rows, int row) {
    if (rows.empty() || rows.back() != row) rows.push_back(row);
  };
  for (const uint8_t byte : board::StripScreenFile(ReadFileBytes(place.file(".ANS")))) {
    if (screen.wrapPending() && !screen.inSequence()) {
      const int row = screen.cursor().row;
      if (byte == '\r' || byte == '\n') {
        note(out.rowsGoingOn, row);
        out.lastCell = out.lastCell || row == place.rows;
      } else if (byte >= 0x20 && byte != 0x7F) {
        note(out.rowsRunningOn, row);
      }
    }
    screen.feed(byte);
  }
  return out;
}

void CheckLastColumnAndRow(const CallerView& view, std::vector<GlmFinding>& out) {
  const int cols = view.place.cols;
  const int rows = view.place.rows;
  const EdgeWrites edges = ScreenEdgeWrites(view.place);
  const std::vector<int>& lastColumn = edges.rowsGoingOn;
  if (!lastColumn.empty())
    out.push_back(AboutScreen(
        Kind::Warning, "last-column",
        "the screen file writes in column " + std::to_string(cols) + ", the last, on " +
            (lastColumn.size() == 1 ? "row " : "rows ") + RowList(lastColumn) +
            " and a line end (CR LF or LF) follows without a cursor move",
        "on a terminal that wraps at once after the last column (as ANSI.SYS does), a CR LF "
        "there leaves an empty row and what follows lands a row lower; at the bottom the "
        "screen scrolls",
        "keep the art within columns 1 to " + std::to_string(cols - 1) +
            ", or move the cursor (ESC [ row ; col H) after a full row"));
  const std::vector<int>& runningOn = edges.rowsRunningOn;
  if (!runningOn.empty())
    out.push_back(AboutScreen(
        Kind::Warning, "past-last-column",
        "a line of the screen file runs on past column " + std::to_string(cols) + " on " +
            (runningOn.size() == 1 ? "row " : "rows ") + RowList(runningOn),
        "every terminal wraps it onto the next row, as the tools show it; art drawn for a wider "
        "screen lands broken there",
        "cut the line at column " + std::to_string(cols) +
            ", or give the art's width (--cols) "
            "where the board shows it so"));
  if (edges.lastCell)
    out.push_back(AboutScreen(
        Kind::Warning, "last-row",
        "the screen file writes the last cell of the last row, " + Corner(cols, rows) +
            ", and a line end follows",
        "a terminal that wraps at once after the last column (as ANSI.SYS does) scrolls the "
        "whole screen up a row there, the top row gone and every bar a row off its text",
        "leave the last cell of row " + std::to_string(rows) + " unwritten"));
}

}  // namespace app::tools::checks
