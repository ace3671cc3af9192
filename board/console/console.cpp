#include "board/console/console.h"

#include <algorithm>
#include <optional>
#include <string>

#include "board/console/encoding.h"

namespace board {

namespace {

constexpr uint8_t kStandIn = ' ';
}  // namespace

Console::Console(pc::TextScreen& screen, LineSink& line)
    : screen_(screen), line_(line), interpreter_(screen) {
  terminalCursor_ = interpreter_.cursor();
  wantedCursor_ = terminalCursor_;
}

void Console::gotoXY(int col, int row) {
  wantedCursor_ = {std::clamp(col, 1, std::max(1, screen_.cols())),
                   std::clamp(row, 1, std::max(1, screen_.rows()))};
  cursorPending_ = true;
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
}

void Console::setColor(uint8_t attribute) {
  wantedColor_ = attribute;
}

void Console::putChar(uint8_t character) {
  syncCursor();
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
  syncCursor();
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
  dropPendingMove();  // the clear homes the cursor
  syncColor();        // the screen is cleared in the colour set
  emit(std::string_view("\x1b[2J\x1b[H"));
}

void Console::sendRaw(std::span<const uint8_t> bytes) {
  syncCursor();
  const uint8_t before = interpreter_.attribute();
  const bool reversedBefore = interpreter_.reversed();
  emit(bytes);
  adoptColorIfChanged(before, reversedBefore);
}

void Console::flush() {
  syncCursor();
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
void Console::syncCursor() {
  if (!cursorPending_) return;
  dropPendingMove();
  const auto from = terminalCursorKnown_ ? std::optional(terminalCursor_) : std::nullopt;
  emit(CursorMoveBytes(from, wantedCursor_));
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
