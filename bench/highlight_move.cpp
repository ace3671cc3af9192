/*
 * Replays the highlight moves of a lightbar menu on a bench board and measures what each one
 * sends. highlight() saves a block before colouring it, and move() and clear() put the saved cells
 * back. measuredMove() wraps one move between two snapshots of the caller's screen, then sets the
 * bytes sent against a naive encoding and two lower bounds. One saved block is shared by all of
 * them, so only one option can be highlighted at a time.
 */
#include "bench/highlight_move.h"

#include <algorithm>

#include "bench/line_bytes.h"
#include "bench/screen_bound.h"
#include "module/host/host.h"

namespace bench {

namespace {
struct Span {
  int left, right, top, bottom;
};
// Orders the corners, since a block may name them either way round; all four edges are inclusive.
Span Extent(const Block& b) {
  return {std::min(b.x1, b.x2), std::max(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.y1, b.y2)};
}
}  // namespace

bool Block::overlaps(const Block& other) const {
  const Span a = Extent(*this), b = Extent(other);
  // Edges are inclusive, so blocks that share a single row or column of cells overlap, while
  // columns 1-5 and 6-10 do not.
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Highlighter::Highlighter(BenchBoard& board, std::vector<Block> options)
    : board_(board), options_(std::move(options)) {}

void Highlighter::highlight(size_t index) {
  const Block& b = options_[index];
  const lightbar::LocalScreen screen = BenchBoard::Screen();
  // Saving must come before colouring, or the restore would bring back highlighted cells.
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
  // Restoring first keeps the old highlight out of the cells saved next. There is no flush here:
  // the one in highlight() ends the whole move.
  if (highlighted_) lightbar::RestoreBlock(BenchBoard::Screen(), saved_, b.x1, b.y1, b.x2, b.y2);
  highlight(to);
}

ScreenState Highlighter::callerScreen() {
  board::AnsiInterpreter& terminal = board_.board().console().interpreter();
  pc::TextScreen& screen = board_.screen();
  ScreenState state;
  state.cols = screen.cols();
  state.rows = screen.rows();
  for (int row = 1; row <= state.rows; ++row)
    for (int col = 1; col <= state.cols; ++col) state.cells.push_back(screen.cell(col, row));
  // With a wrap pending or colours reversed, the cursor or colour is not recorded and keeps the
  // default of ScreenState.
  if (!terminal.wrapPending()) state.cursor = terminal.cursor();
  if (!terminal.reversed()) state.colour = terminal.attribute();
  state.saved = terminal.savedCursor();
  state.savedColour = terminal.savedColour();
  return state;
}

MoveBytes Highlighter::measuredMove(size_t to) {
  board::Board& board = board_.board();
  const ScreenState before = callerScreen();
  // move() overwrites current_, so the old option is noted first.
  const size_t from = current_;

  // Empties the log and the line so that only this move is counted.
  board.log().clear();
  board.log().enable(true);
  (void)board_.takeLine();
  move(to);
  MoveBytes bytes;
  bytes.sent = board_.takeLine().size();
  bytes.naive = NaiveHostBytes(board.log().calls());
  board.log().enable(false);
  board.log().clear();

  ScreenState after = callerScreen();
  // Replaces the terminal's cursor with the screen's, so the end position is set even when a wrap
  // is pending.
  after.cursor = board_.screen().cursor();
  // The spans in the order the loop paints them: the old block's rows, then the new block's.
  std::vector<RowSpan> spans;
  for (const Block* block : {&options_[from], &options_[to]}) {
    const Span s = Extent(*block);
    for (int row = s.top; row <= s.bottom; ++row) spans.push_back({row, s.left, s.right});
  }
  // The caller's terminal as the bench's line has it: blanks seen by their background, ESC [ K
  // in any background.
  const BoundRules rules{.blanksByBackground = true, .eraseInAnyBackground = true};
  bytes.lowerBound = ScreenChangeBound(before, after, spans, false, rules);
  bytes.anyOrderBound = ScreenChangeBound(before, after, spans, true, rules);

  return bytes;
}

}  // namespace bench
