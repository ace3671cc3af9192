// Where the caller's keys come from: a script, the user's terminal, or a telnet connection.
#pragma once

#include <stdexcept>
#include <string>

namespace board {

class Board;

// Thrown out of a key wait when the caller is gone; the host ends the call there.
struct HangUp {
  std::string reason;
};

class InputDriver {
 public:
  virtual ~InputDriver() = default;
  // The host waits for a key: bring the caller's next action to the board (key presses, line
  // bytes, time passing). False when none will come: the caller is gone.
  virtual bool awaitInput(Board& board) = 0;
  // The module gives its time slice away: wait at most one timer tick, waking at once when input
  // arrives. False when the caller is gone.
  virtual bool idle(Board& board) = 0;
  // A poll of the line found nothing: wait briefly for bytes already under way.
  virtual void lineLull(Board& board) { (void)board; }
};

}  // namespace board
