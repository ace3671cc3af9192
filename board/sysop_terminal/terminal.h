// The user's terminal, taken over through ncursesw for a local console session: keys come one
// at a time, raw and unechoed, and the PC's screen is painted on it (board/sysop_terminal/
// screen_painter.h). The terminal is put back when the object goes, and also when a signal
// ends the process (board/sysop_terminal/terminal_signals.h).
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "board/sysop_terminal/key_forms.h"

namespace board {

struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TerminalOptions {
  std::string path = "/dev/tty";  // the controlling terminal, whatever standard output is
  std::string type;               // the terminal type; empty: $TERM
  bool catchSignals = true;       // restore the terminal on termination and crash signals
};

class Terminal {
 public:
  // Takes the terminal over; throws TerminalError when it cannot be opened or is unknown.
  explicit Terminal(const TerminalOptions& options = {});
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Puts the terminal back as it was; the object is closed afterwards. Done once.
  void close();
  bool isOpen() const { return screen_ != nullptr; }

  // The next key, waiting at most `timeoutMs` (-1: as long as it takes); Kind::None when the
  // time ran out or no key will come any more (see gone()).
  TerminalKey nextKey(int timeoutMs);
  // Why no key will come: empty while keys may come; "terminal closed", or "signal".
  const std::string& gone() const { return gone_; }

  int cols() const;
  int rows() const;
  // Colours the terminal shows: 0 (none), 8, 16 or 256.
  int colourCount() const { return colourCount_; }
  // The colour pair for a PC attribute's colours, set up when first asked.
  int colourPair(int foreground, int background);
  // The terminal's colour for a PC colour 0-15, and whether bold stands in for brightness.
  int terminalColour(int pcColour) const;
  bool boldForBright() const { return colourCount_ < 16; }

 private:
  void bindKeys();
  TerminalKey translate(int status, unsigned code);
  bool waitReadable(int timeoutMs);

  void* screen_ = nullptr;  // the ncurses SCREEN
  void* file_ = nullptr;    // the terminal's FILE
  int fd_ = -1;
  bool catchSignals_ = true;
  std::string savedLocale_;
  int colourCount_ = 0;
  int pairs_[256] = {};
  std::map<int, std::string> keyNames_;
  std::string gone_;
};

}  // namespace board
