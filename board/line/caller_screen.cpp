#include "board/line/caller_screen.h"

#include <optional>

#include "board/console/encoding.h"

namespace board {

namespace {

constexpr uint8_t kBlinkBit = 0x80;  // bright background: not every terminal erases in it
constexpr int kMaxRewrite = 8;       // no move costs more than writing this many cells again

// What the caller's terminal shows for a local cell: a byte it would act on went out as a space.
uint16_t AsShown(uint16_t cell) {
  return ActsOnTerminal(static_cast<uint8_t>(cell & 0xFF))
             ? static_cast<uint16_t>((cell & 0xFF00) | ' ')
             : cell;
}

uint8_t Swapped(uint8_t attribute) {
  return static_cast<uint8_t>((attribute & 0x88) | (attribute & 7) << 4 | (attribute >> 4 & 7));
}

bool Same(std::optional<pc::CursorPosition> a, std::optional<pc::CursorPosition> b) {
  if (!a || !b) return !a && !b;
  return a->col == b->col && a->row == b->row;
}

}  // namespace

CallerScreen::CallerScreen(int cols, int rows) {
  screen_.setMode(cols, rows);
}

void CallerScreen::put(std::string& out, std::string_view bytes) {
  out += bytes;
  ansi_.feed(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void CallerScreen::moveTo(std::string& out, pc::CursorPosition to) {
  const auto from = ansi_.wrapPending() ? std::nullopt : std::optional(ansi_.cursor());
  put(out, CursorMoveBytes(from, to, ansi_.savedCursor()));
}

void CallerScreen::colourTo(std::string& out, uint8_t attribute) {
  const auto from = ansi_.reversed() ? std::nullopt : std::optional(ansi_.attribute());
  put(out, ColorBytes(from, attribute));
}

void CallerScreen::catchUpRow(std::string& out, AnsiInterpreter& local, int row) {
  pc::TextScreen& want = local.screen();
  const int cols = want.cols();
  for (int col = 1; col <= cols; ++col) {
    const uint16_t cell = AsShown(want.cell(col, row));
    if (screen_.cell(col, row) == cell) continue;
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    // ESC [ K where the rest of the row is one blank without blink, and three cells or more of
    // it change.
    if ((cell & 0xFF) == ' ' && !(attribute & kBlinkBit)) {
      int changed = 0;
      bool blankToEnd = true;
      for (int c = col; c <= cols && blankToEnd; ++c) {
        blankToEnd = AsShown(want.cell(c, row)) == cell;
        changed += screen_.cell(c, row) != cell;
      }
      if (blankToEnd && changed >= 3) {
        moveTo(out, {col, row});
        colourTo(out, attribute);
        put(out, "\x1b[K");
        return;
      }
    }
    // Reaching the cell: the cells between written again where that is shorter than a move.
    const pc::CursorPosition at = ansi_.cursor();
    std::string rewrite;
    if (!ansi_.wrapPending() && !ansi_.reversed() && at.row == row && at.col < col &&
        col - at.col <= kMaxRewrite) {
      std::optional<uint8_t> colour = ansi_.attribute();
      for (int c = at.col; c < col; ++c) {
        const uint16_t shown = screen_.cell(c, row);
        if (ActsOnTerminal(static_cast<uint8_t>(shown & 0xFF))) {
          rewrite.clear();
          break;
        }
        rewrite += ColorBytes(colour, static_cast<uint8_t>(shown >> 8));
        rewrite += static_cast<char>(shown & 0xFF);
        colour = static_cast<uint8_t>(shown >> 8);
      }
      const std::string move = CursorMoveBytes(at, {col, row}, ansi_.savedCursor());
      if (!rewrite.empty() && rewrite.size() + ColorBytes(colour, attribute).size() >=
                                  move.size() + ColorBytes(ansi_.attribute(), attribute).size())
        rewrite.clear();
    }
    if (!rewrite.empty())
      put(out, rewrite);
    else
      moveTo(out, {col, row});
    colourTo(out, attribute);
    put(out, std::string(1, static_cast<char>(cell & 0xFF)));
  }
}

std::string CallerScreen::catchUpTo(AnsiInterpreter& local) {
  pc::TextScreen& want = local.screen();
  std::string out;
  if (!sized_ || screen_.cols() != want.cols() || screen_.rows() != want.rows()) {
    // A caller whose screen the model has not followed (a new window, a repaint asked for): the
    // screen is cleared, then every cell that is not blank is sent. The cursor is homed too, as
    // not every terminal homes it on a clear.
    screen_.setMode(want.cols(), want.rows());
    ansi_.reset();
    sized_ = true;
    put(out, "\x1b[m\x1b[2J\x1b[H");
  }
  if (ansi_.inSequence()) put(out, "\x1b[m");  // ends a sequence that was cut off
  for (int row = 1; row <= want.rows(); ++row) catchUpRow(out, local, row);
  if (const auto saved = local.savedCursor(); saved && !Same(saved, ansi_.savedCursor())) {
    moveTo(out, *saved);
    put(out, "\x1b[s");
  }
  const pc::CursorPosition cursor = local.cursor();
  if (local.wrapPending()) {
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
  return out;
}

bool CallerScreen::matches(AnsiInterpreter& local) {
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
