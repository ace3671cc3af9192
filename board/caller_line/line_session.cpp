#include "board/caller_line/line_session.h"

#include <malloc.h>

#include <string>

#include "board/board.h"
#include "board/caller_input/key_reader.h"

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

void LineSession::menuWaits(Board& board, const OfferedOptions& offered) {
  (void)board;
  line_.clickOptions(&offered);
  if (!memoryReturned_) {
    // The first menu stands: what the login, the terminal's questions and the scratch screens
    // left freed goes back to the system, as the node waits beside hundreds of others.
    malloc_trim(0);
    memoryReturned_ = true;
  }
}

void LineSession::menuEnds(Board& board) {
  (void)board;
  line_.clickOptions(nullptr);
}

std::optional<uint8_t> LineSession::pauseKey(Board& board) {
  try {
    for (;;) {
      // The host has folded the Enter forms of what it took; the keys are read here.
      KeyReader reader;
      std::optional<Key> key;
      while (!key) {
        if (reader.waitsForLull()) {
          // pollKey waits out the lull when nothing is there; 0 is nothing.
          const uint8_t next = board.pollKey();
          key = next ? reader.byte(next) : reader.lull();
        } else {
          key = reader.byte(board.waitKey());
        }
      }
      if (key->character != kCtrlL) return key->character;
      repaint(board);
    }
  } catch (const HangUp&) {
    return std::nullopt;
  }
}

void LineSession::lastWords(Board& board) {
  // The watch ends a line that takes nothing, so this wait has its bound.
  while (line_.connected() && line_.behind()) line_.wait(board, kTimerTickMs);
  line_.flush();
}

}  // namespace board
