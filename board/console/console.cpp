#include "board/console/console.h"

#include <algorithm>
#include <optional>
#include <string>

#include "board/console/cell_painter.h"
#include "board/console/encoding.h"

namespace board {

Console::Console(pc::TextScreen& screen, LineSink& line)
    : screen_(screen), line_(line), interpreter_(screen), overlaysSeen_(line.overlays()) {
  terminalCursor_ = interpreter_.cursor();
  wantedCursor_ = terminalCursor_;
}

void Console::gotoXY(int col, int row) {
  lookForOverlays();
  settle();
  wantedCursor_ = {std::clamp(col, 1, std::max(1, screen_.cols())),
                   std::clamp(row, 1, std::max(1, screen_.rows()))};
  cursorPending_ = true;
  wrapWanted_ = false;
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
}

void Console::setColor(uint8_t attribute) {
  lookForOverlays();
  wantedColor_ = attribute;
}

void Console::putChar(uint8_t character) {
  lookForOverlays();
  if (blankRun_.active) {
    const BlankRun& run = blankRun_;
    if (character == ' ' && wantedColor_ == run.attribute) {
      extendBlankRun({run.start.col + static_cast<int>(run.before.size()), run.start.row});
      return;
    }
    settle();
  }
  if (character == ' ' && ErasesIn(wantedColor_)) {
    if (const auto at = plainWritePosition()) {
      blankRun_ = {true, *at, wantedColor_, {}};
      extendBlankRun(*at);
      return;
    }
  }
  if (!skipIfShown(character)) writeChar(character);
}

std::optional<pc::CursorPosition> Console::plainWritePosition() const {
  if (interpreter_.inSequence()) return std::nullopt;
  if (wrapWanted_) {
    if (wantedCursor_.row >= screen_.rows()) return std::nullopt;  // the wrap scrolls
    return pc::CursorPosition{1, wantedCursor_.row + 1};
  }
  if (cursorPending_) return wantedCursor_;
  if (interpreter_.wrapPending()) return std::nullopt;
  return interpreter_.cursor();
}

bool Console::skipIfShown(uint8_t character) {
  if (!screenKnown_ || ActsOnTerminal(character)) return false;
  const auto at = plainWritePosition();
  if (!at || screen_.cell(at->col, at->row) != (wantedColor_ << 8 | character)) return false;
  cursorPending_ = true;
  wrapWanted_ = at->col >= screen_.cols();
  wantedCursor_ = {wrapWanted_ ? at->col : at->col + 1, at->row};
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
  return true;
}

void Console::extendBlankRun(pc::CursorPosition at) {
  blankRun_.before.push_back(screen_.cell(at.col, at.row));
  screen_.setCell(at.col, at.row, static_cast<uint16_t>(blankRun_.attribute << 8 | ' '));
  if (at.col >= screen_.cols()) {
    settle();
    return;
  }
  screen_.setCursor(at.col + 1, at.row);
}

// ESC [ K costs three bytes; the blanks from the first changed one to the last cost one each.
// It serves where the cells after the run to the row's end already show the same blank.
bool Console::eraseBlankRun() {
  const BlankRun& run = blankRun_;
  const auto blank = static_cast<uint16_t>(run.attribute << 8 | ' ');
  const int end = run.start.col + static_cast<int>(run.before.size());  // the column after it
  for (int col = end; col <= screen_.cols(); ++col)
    if (screen_.cell(col, run.start.row) != blank) return false;
  size_t first = run.before.size(), last = 0;
  for (size_t i = 0; i < run.before.size(); ++i) {
    if (screenKnown_ && run.before[i] == blank) continue;
    first = std::min(first, i);
    last = i;
  }
  if (first == run.before.size() || static_cast<int>(last - first + 1) < kMinErased) return false;
  const pc::CursorPosition start = run.start;
  blankRun_.active = false;
  wantedCursor_ = {start.col + static_cast<int>(first), start.row};
  cursorPending_ = true;
  wrapWanted_ = false;
  syncCursor(Next::Char);
  syncColor();
  emit(std::string_view("\x1b[K"));  // erases in the colour in effect, the blanks' own
  cursorPending_ = true;
  wrapWanted_ = end > screen_.cols();
  wantedCursor_ = {std::min(end, screen_.cols()), start.row};
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
  return true;
}

void Console::settle() {
  if (!blankRun_.active) return;
  const uint8_t color = wantedColor_;
  wantedColor_ = blankRun_.attribute;
  if (eraseBlankRun()) {
    wantedColor_ = color;
    return;
  }
  wantedColor_ = color;
  BlankRun run = std::move(blankRun_);
  blankRun_ = {};
  for (size_t i = 0; i < run.before.size(); ++i)
    screen_.setCell(run.start.col + static_cast<int>(i), run.start.row, run.before[i]);
  screen_.setCursor(run.start.col, run.start.row);
  wantedColor_ = run.attribute;
  for (size_t i = 0; i < run.before.size(); ++i)
    if (!skipIfShown(' ')) writeChar(' ');
  wantedColor_ = color;
}

void Console::writeChar(uint8_t character) {
  syncCursor(Next::Char);
  syncColor();
  if (!ActsOnTerminal(character)) {
    emit(std::span<const uint8_t>(&character, 1));
    return;
  }
  // The glyph on the local screen, a space on the line: both cursors advance by one cell. Within
  // a sequence that text left open, the caller's terminal takes the space as part of it, and so
  // does the local screen.
  if (interpreter_.inSequence()) {
    emit(std::span<const uint8_t>(&kStandIn, 1));
    return;
  }
  line_.send(std::span<const uint8_t>(&kStandIn, 1));
  interpreter_.putGlyph(character);
  learnTerminalState();
}

void Console::print(std::string_view text) {
  if (text.empty()) return;
  lookForOverlays();
  settle();
  syncCursor(Next::Text);
  syncColor();
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
    bytes += text[i];
  }
  const uint8_t before = interpreter_.attribute();
  const bool reversedBefore = interpreter_.reversed();
  emit(bytes);
  adoptColorIfChanged(before, reversedBefore);
}

void Console::clearScreen() {
  lookForOverlays();
  settle();
  dropPendingMove();  // the clear homes the cursor
  wrapWanted_ = false;
  screenKnown_ = true;
  syncColor();  // the screen is cleared in the colour set
  emit(std::string_view("\x1b[2J\x1b[H"));
}

void Console::sendRaw(std::span<const uint8_t> bytes) {
  lookForOverlays();
  settle();
  syncCursor(Next::Text);
  const uint8_t before = interpreter_.attribute();
  const bool reversedBefore = interpreter_.reversed();
  emit(bytes);
  adoptColorIfChanged(before, reversedBefore);
}

void Console::flush() {
  lookForOverlays();
  settle();
  syncCursor(Next::Flush);
  line_.stepEnds();
}

void Console::setIceColours(bool on) {
  if (on == iceColours_) return;
  iceColours_ = on;
  constexpr std::string_view kOn = "\x1b[?33h", kOff = "\x1b[?33l";
  const std::string_view bytes = on ? kOn : kOff;
  // The local screen has no such mode: it always shows the bright background.
  line_.sendMode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void Console::lookForOverlays() {
  const uint64_t overlays = line_.overlays();
  if (overlays == overlaysSeen_) return;
  overlaysSeen_ = overlays;
  if (!cursorPending_) wantedCursor_ = interpreter_.cursor();
  cursorPending_ = true;
  terminalCursorKnown_ = false;
  terminalColorKnown_ = false;
}

void Console::emit(std::span<const uint8_t> bytes) {
  if (!bytes.empty()) line_.send(bytes);
  interpreter_.feed(bytes);
  learnTerminalState();
}

void Console::emit(std::string_view bytes) {
  emit(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The move's bytes start where the stream left the cursor, so the BIOS cursor goes back there.
void Console::syncCursor(Next next) {
  if (wrapWanted_ && next != Next::Flush) {
    wrapWanted_ = false;
    const pc::CursorPosition last = wantedCursor_;
    if (next == Next::Text) {
      // Text may act on the waiting wrap itself (ESC [ s, ESC [ K): the last cell is written
      // again, so that the terminal waits to wrap as the stream had it.
      cursorPending_ = true;
      syncCursor(Next::Flush);
      const uint16_t cell = screen_.cell(last.col, last.row);
      const auto from = terminalColorKnown_ ? std::optional(terminalColor_) : std::nullopt;
      emit(ColorBytes(from, static_cast<uint8_t>(cell >> 8)) + static_cast<char>(cell & 0xFF));
      return;
    }
    if (last.row < screen_.rows()) {
      wantedCursor_ = {1, last.row + 1};
      cursorPending_ = true;
    } else {
      // At the bottom the wrap scrolls: CR LF does the same on every terminal.
      dropPendingMove();
      const auto from = terminalCursorKnown_ ? std::optional(terminalCursor_) : std::nullopt;
      emit(CursorMoveBytes(from, {1, last.row}, interpreter_.savedCursor()) + "\n");
      return;
    }
  }
  if (!cursorPending_) return;
  const std::optional<std::string> rewrite = rewriteInsteadOfMove();
  dropPendingMove();
  if (rewrite) {
    emit(*rewrite);
    return;
  }
  const auto from = terminalCursorKnown_ ? std::optional(terminalCursor_) : std::nullopt;
  emit(CursorMoveBytes(from, wantedCursor_, interpreter_.savedCursor()));
}

std::optional<std::string> Console::rewriteInsteadOfMove() const {
  if (!terminalCursorKnown_ || interpreter_.inSequence()) return std::nullopt;
  const auto knownColor = terminalColorKnown_ ? std::optional(terminalColor_) : std::nullopt;
  return RewriteInsteadOfMove(screen_, terminalCursor_, wantedCursor_, knownColor, wantedColor_,
                              interpreter_.savedCursor());
}

void Console::dropPendingMove() {
  cursorPending_ = false;
  screen_.setCursor(terminalCursor_.col, terminalCursor_.row);
}

void Console::syncColor() {
  const auto from = terminalColorKnown_ ? std::optional(terminalColor_) : std::nullopt;
  const std::string bytes = ColorBytes(from, wantedColor_);
  if (!bytes.empty()) emit(bytes);
}

void Console::learnTerminalState() {
  terminalCursor_ = interpreter_.cursor();
  terminalCursorKnown_ = !interpreter_.wrapPending();
  terminalColor_ = interpreter_.attribute();
  // Under SGR 7 a colour change would land on the other half: only a reset is safe.
  terminalColorKnown_ = !interpreter_.reversed();
}

void Console::adoptColorIfChanged(uint8_t before, bool reversedBefore) {
  if (interpreter_.attribute() != before || interpreter_.reversed() != reversedBefore)
    wantedColor_ = interpreter_.attribute();
}

}  // namespace board
