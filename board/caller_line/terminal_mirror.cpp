#include "board/caller_line/terminal_mirror.h"

#include <algorithm>
#include <optional>

#include "board/host_console/cell_painter.h"
#include "board/host_console/encoding.h"

namespace board {

namespace {

uint8_t Swapped(uint8_t attribute) {
  return static_cast<uint8_t>((attribute & 0x88) | (attribute & 7) << 4 | (attribute >> 4 & 7));
}

bool Same(std::optional<pc::CursorPosition> a, std::optional<pc::CursorPosition> b) {
  if (!a || !b) return !a && !b;
  return a->col == b->col && a->row == b->row;
}

}  // namespace

TerminalMirror::TerminalMirror(int cols, int rows) {
  screen_.setMode(cols, rows);
}

void TerminalMirror::setWindow(WindowSize window) {
  window_ = window;
  forget();
}

WindowSize TerminalMirror::shownOf(const pc::TextScreen& local) const {
  const auto part = [](int window, int whole) {
    return window > 0 ? std::min(window, whole) : whole;
  };
  return {part(window_.cols, local.cols()), part(window_.rows, local.rows())};
}

void TerminalMirror::put(std::string& out, std::string_view bytes) {
  out += bytes;
  ansi_.feed(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void TerminalMirror::moveTo(std::string& out, pc::CursorPosition to) {
  const auto from = ansi_.wrapPending() ? std::nullopt : std::optional(ansi_.cursor());
  put(out, CursorMoveBytes(from, to, ansi_.savedCursor()));
}

void TerminalMirror::colourTo(std::string& out, uint8_t attribute) {
  put(out, ColorBytes(ansi_.knownColour(), attribute));
}

void TerminalMirror::catchUpRow(std::string& out, AnsiInterpreter& local, int row) {
  pc::TextScreen& want = local.screen();
  const int cols = screen_.cols();
  for (int col = 1; col <= cols; ++col) {
    const uint16_t cell = AsShown(want.cell(col, row));
    if (screen_.cell(col, row) == cell) continue;
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    // ESC [ K where the rest of the row is one blank it erases in, and enough cells of it change.
    if ((cell & 0xFF) == ' ' && ErasesIn(attribute)) {
      int changed = 0;
      bool blankToEnd = true;
      for (int c = col; c <= cols && blankToEnd; ++c) {
        blankToEnd = AsShown(want.cell(c, row)) == cell;
        changed += screen_.cell(c, row) != cell;
      }
      if (blankToEnd && changed >= kMinErased) {
        moveTo(out, {col, row});
        colourTo(out, attribute);
        put(out, "\x1b[K");
        return;
      }
    }
    // Reaching the cell: the cells between written again where that is shorter than a move.
    std::optional<std::string> rewrite;
    if (!ansi_.wrapPending() && ansi_.knownColour())
      rewrite = RewriteInsteadOfMove(screen_, ansi_.cursor(), {col, row}, ansi_.knownColour(),
                                     attribute, ansi_.savedCursor());
    if (rewrite)
      put(out, *rewrite);
    else
      moveTo(out, {col, row});
    colourTo(out, attribute);
    put(out, std::string(1, static_cast<char>(cell & 0xFF)));
  }
}

std::string TerminalMirror::catchUpTo(AnsiInterpreter& local) {
  pc::TextScreen& want = local.screen();
  const WindowSize shown = shownOf(want);
  std::string out;
  if (!sized_ || screen_.cols() != shown.cols || screen_.rows() != shown.rows) {
    // A caller whose screen the model has not followed (a new window, a repaint asked for): the
    // screen is cleared, then every cell that is not blank is sent. The cursor is homed too, as
    // not every terminal homes it on a clear.
    screen_.setMode(shown.cols, shown.rows);
    ansi_.reset();
    sized_ = true;
    put(out, "\x1b[m\x1b[2J\x1b[H");
  }
  if (ansi_.inSequence()) put(out, "\x1b[m");  // ends a sequence that was cut off
  for (int row = 1; row <= shown.rows; ++row) catchUpRow(out, local, row);
  const auto inWindow = [&](pc::CursorPosition at) {
    return at.col <= shown.cols && at.row <= shown.rows;
  };
  if (const auto saved = local.savedCursor();
      saved && inWindow(*saved) && !Same(saved, ansi_.savedCursor())) {
    moveTo(out, *saved);
    put(out, "\x1b[s");
  }
  const pc::CursorPosition cursor = local.cursor();
  if (!inWindow(cursor)) {
    // Where the window does not reach, the cursor stands at its nearest edge.
    moveTo(out, {std::min(cursor.col, shown.cols), std::min(cursor.row, shown.rows)});
  } else if (local.wrapPending()) {
    // The last cell written again leaves the terminal waiting to wrap there.
    if (!ansi_.wrapPending() || ansi_.cursor().col != cursor.col ||
        ansi_.cursor().row != cursor.row) {
      const uint16_t cell = AsShown(want.cell(cursor.col, cursor.row));
      moveTo(out, cursor);
      colourTo(out, static_cast<uint8_t>(cell >> 8));
      put(out, std::string(1, static_cast<char>(cell & 0xFF)));
    }
  } else {
    moveTo(out, cursor);
  }
  if (local.reversed()) {
    if (!ansi_.reversed() || ansi_.attribute() != local.attribute()) {
      colourTo(out, Swapped(local.attribute()));
      put(out, "\x1b[7m");
    }
  } else {
    colourTo(out, local.attribute());
  }
  ansi_.knowCells();
  return out;
}

bool TerminalMirror::matches(AnsiInterpreter& local) {
  pc::TextScreen& want = local.screen();
  if (!sized_ || screen_.cols() != want.cols() || screen_.rows() != want.rows()) return false;
  for (int row = 1; row <= want.rows(); ++row)
    for (int col = 1; col <= want.cols(); ++col)
      if (screen_.cell(col, row) != AsShown(want.cell(col, row))) return false;
  const pc::CursorPosition a = ansi_.cursor(), b = local.cursor();
  return a.col == b.col && a.row == b.row && ansi_.wrapPending() == local.wrapPending() &&
         ansi_.attribute() == local.attribute() && ansi_.reversed() == local.reversed() &&
         (!local.savedCursor() || Same(ansi_.savedCursor(), local.savedCursor()));
}

}  // namespace board
