// The caller at the user's terminal: the terminal's keys become key presses of the PC's local
// keyboard (or, for a caller with a connection speed, the bytes of a remote terminal on the
// caller's line), and the PC's screen is painted on the terminal whenever the host waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/input_driver.h"
#include "board/menu_loop/session.h"
#include "board/sysop_terminal/screen_painter.h"
#include "board/sysop_terminal/terminal.h"

namespace board {

class TerminalInput : public InputDriver, public SessionUi {
 public:
  // `remote`: the keys go to the caller's line as an ANSI terminal sends them.
  TerminalInput(Terminal& terminal, bool remote)
      : terminal_(terminal), painter_(terminal), remote_(remote) {}

  // Paints, then waits until a key comes.
  bool awaitInput(Board& board) override;
  // Paints, then waits one timer tick at most, less when a key comes.
  bool idle(Board& board) override;
  // The host's pause after a choice: any key, extended keys too.
  std::optional<uint8_t> pauseKey(Board& board) override;

  // Why the caller is gone: empty while present; "interrupted" (Ctrl-C), "terminal closed",
  // or "signal".
  const std::string& gone() const { return gone_; }

 private:
  // The next key within `timeoutMs`, resizes handled; nullopt when none came or the caller left.
  std::optional<TerminalKey> nextKey(Board& board, int timeoutMs);
  void deliver(Board& board, const TerminalKey& key);

  Terminal& terminal_;
  ScreenPainter painter_;
  bool remote_;
  std::string gone_;
};

}  // namespace board
