#include "board/line/line_session.h"

#include <string>

#include "board/board.h"
#include "board/line/whole_key.h"

namespace board {

namespace {
constexpr uint8_t kCtrlL = 0x0C;
}  // namespace

void LineSession::repaint(Board& board) {
  // Not inside a sequence that the module's text left open: it would swallow the repaint.
  if (board.console().interpreter().inSequence()) return;
  line_.catchUpWhole();
}

void LineSession::repaintIfResized(Board& board) {
  const uint64_t reports = line_.transport().windowReports();
  if (reports == windowReports_) return;
  windowReports_ = reports;
  repaint(board);
}

bool LineSession::awaitInput(Board& board) {
  repaintIfResized(board);
  const bool present = line_.awaitInput(board);
  repaintIfResized(board);
  return present;
}

bool LineSession::idle(Board& board) {
  repaintIfResized(board);
  return line_.idle(board);
}

std::optional<uint8_t> LineSession::pauseKey(Board& board) {
  try {
    for (;;) {
      WholeKey key;
      while (!key.done()) {
        if (key.state() == WholeKey::State::Escape) {
          // pollKey waits out the lull when nothing is there; 0 is nothing.
          const uint8_t next = board.pollKey();
          if (next)
            key.byte(next);
          else
            key.lull();
        } else {
          key.byte(board.waitKey());
        }
      }
      if (key.character() != kCtrlL) return key.character();
      repaint(board);
    }
  } catch (const HangUp&) {
    return std::nullopt;
  }
}

}  // namespace board
