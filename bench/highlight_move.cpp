#include "bench/highlight_move.h"

#include <algorithm>

#include "bench/line_bytes.h"
#include "module/host/host.h"

namespace bench {

namespace {
struct Span {
  int left, right, top, bottom;
};
Span Extent(const Block& b) {
  return {std::min(b.x1, b.x2), std::max(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.y1, b.y2)};
}
}  // namespace

bool Block::overlaps(const Block& other) const {
  const Span a = Extent(*this), b = Extent(other);
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Highlighter::Highlighter(BenchBoard& board, std::vector<Block> options)
    : board_(board), options_(std::move(options)) {}

void Highlighter::highlight(size_t index) {
  const Block& b = options_[index];
  const lightbar::LocalScreen screen = BenchBoard::Screen();
  lightbar::SaveBlock(screen, saved_, b.x1, b.y1, b.x2, b.y2);
  lightbar::HighlightBlock(screen, b.x1, b.y1, b.x2, b.y2, b.colour);
  board_.board().console().flush();
  current_ = index;
  highlighted_ = true;
}

void Highlighter::clear() {
  if (!highlighted_) return;
  const Block& b = options_[current_];
  lightbar::RestoreBlock(BenchBoard::Screen(), saved_, b.x1, b.y1, b.x2, b.y2);
  board_.board().console().flush();
  highlighted_ = false;
}

void Highlighter::move(size_t to) {
  const Block& b = options_[current_];
  if (highlighted_) lightbar::RestoreBlock(BenchBoard::Screen(), saved_, b.x1, b.y1, b.x2, b.y2);
  highlight(to);
}

std::vector<CellRun> Highlighter::runsOf(const Block& block) const {
  const Span s = Extent(block);
  pc::TextScreen& screen = board_.screen();
  std::vector<CellRun> runs;
  for (int row = std::max(s.top, 1); row <= std::min(s.bottom, screen.rows()); ++row) {
    CellRun run{{std::max(s.left, 1), row}, {}};
    for (int col = run.start.col; col <= std::min(s.right, screen.cols()); ++col)
      run.attributes.push_back(screen.attribute(col, row));
    runs.push_back(std::move(run));
  }
  return runs;
}

MoveBytes Highlighter::measuredMove(size_t to) {
  board::Board& board = board_.board();
  board::AnsiInterpreter& terminal = board.console().interpreter();
  TerminalState start;
  if (!terminal.wrapPending()) start.cursor = terminal.cursor();
  if (!terminal.reversed()) start.colour = terminal.attribute();
  const pc::CursorPosition end = board_.screen().cursor();
  const size_t from = current_;

  board.log().clear();
  board.log().enable(true);
  (void)board_.takeLine();
  move(to);
  MoveBytes bytes;
  bytes.sent = board_.takeLine().size();
  bytes.naive = NaiveHostBytes(board.log().calls());
  board.log().enable(false);
  board.log().clear();

  // The cells as they now stand, in the order the loop paints them: the old block, then the new.
  std::vector<CellRun> runs = runsOf(options_[from]);
  for (CellRun& run : runsOf(options_[to])) runs.push_back(std::move(run));
  bytes.lowerBound = LowerBoundBytes(start, runs, end, board_.screen().cols());

  bytes.redraw = redrawAll();
  // Back to the terminal state that the move itself left: the last cell written is the new
  // block's last highlighted cell again.
  move(to);
  (void)board_.takeLine();
  return bytes;
}

// Every option's block sent again as it now stands (the highlighted one in its highlight),
// row by row, through the board's encoder; then the cursor goes back.
size_t Highlighter::redrawAll() {
  (void)board_.takeLine();
  pc::TextScreen& screen = board_.screen();
  const pc::CursorPosition cursor = screen.cursor();
  for (const Block& block : options_) {
    for (const CellRun& run : runsOf(block)) {
      lightbar::HostGotoXY(run.start.col, run.start.row);
      int last = -1;  // no colour issued yet
      for (int i = 0; i < static_cast<int>(run.attributes.size()); ++i) {
        const uint8_t attribute = run.attributes[static_cast<size_t>(i)];
        if (attribute != last) lightbar::HostSetColor(attribute);
        last = attribute;
        lightbar::HostPutChar(screen.character(run.start.col + i, run.start.row));
      }
    }
  }
  lightbar::HostGotoXY(cursor.col, cursor.row);
  board_.board().console().flush();
  return board_.takeLine().size();
}

}  // namespace bench
