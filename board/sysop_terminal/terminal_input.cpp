/*
 * Turns terminal keys into board input, one key per call, and paints the board's screen before
 * each wait. awaitInput, idle and pauseKey all fetch through nextKey, which records in gone_ why
 * no more keys will come. Nothing resets gone_, so from then on the two blocking waits return
 * without touching the terminal.
 */
#include "board/sysop_terminal/terminal_input.h"

#include "board/board.h"
#include "board/clock.h"

namespace board {

std::optional<TerminalKey> TerminalInput::nextKey(Board& board, int timeoutMs) {
  for (;;) {
    painter_.paint(board.machine().screen);
    TerminalKey key = terminal_.nextKey(timeoutMs);
    switch (key.kind) {
      case TerminalKey::Kind::None:
        if (!terminal_.gone().empty()) gone_ = terminal_.gone();
        return std::nullopt;
      case TerminalKey::Kind::Interrupt:
        gone_ = "interrupted";
        return std::nullopt;
      case TerminalKey::Kind::Resize:
        // The loop then repaints and starts a fresh wait of the whole timeoutMs.
        painter_.invalidate();
        continue;
      default:
        return key;
    }
  }
}

void TerminalInput::deliver(Board& board, const TerminalKey& key) {
  if (remote_) {
    const auto bytes = RemoteBytes(key);
    board.receiveLine(bytes);
  } else if (const auto press = LocalPress(key)) {
    board.pressKey(*press);
  }
}

bool TerminalInput::awaitInput(Board& board) {
  while (gone_.empty()) {
    if (const auto key = nextKey(board, -1)) {
      deliver(board, *key);
      return true;
    }
  }
  return false;
}

bool TerminalInput::idle(Board& board) {
  const auto key = nextKey(board, static_cast<int>(kTimerTickMs));
  if (key) deliver(board, *key);
  return gone_.empty();
}

std::optional<uint8_t> TerminalInput::pauseKey(Board& board) {
  while (gone_.empty()) {
    if (const auto key = nextKey(board, -1)) {
      const auto press = LocalPress(*key);
      // Zero stands for a key that LocalPress has no press for; nullopt is kept for a caller who
      // left.
      return press ? press->character : uint8_t{0};
    }
  }
  return std::nullopt;
}

}  // namespace board
