// Signals while a terminal session owns the user's terminal. A termination signal (SIGINT,
// SIGTERM, SIGHUP) is noted and wakes the key wait, so that the session ends and restores the
// terminal the ordinary way; a second one, or a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), restores the terminal at once and ends the process as the signal would.
#pragma once

#include <termios.h>

#include <string>

namespace board {

class TerminalSignals {
 public:
  // `ttyFd` and `modes` are the terminal and its modes before the session.
  static void Install(int ttyFd, const termios& modes);
  // What puts the terminal back (leave the alternate screen, plain colours, cursor shown).
  static void SetRestoreBytes(const std::string& bytes);
  // Puts the dispositions back as they were; a noted signal stays noted.
  static void Uninstall();

  // Readable once a termination signal came.
  static int WakeFd();
  // The termination signal noted, 0 for none.
  static int Pending();
  // Ends the process as the noted signal does by default, when one was noted.
  static void RaisePending();

  // Writes the restore bytes and the saved modes to the terminal; safe in a signal handler.
  static void RestoreNow();
};

}  // namespace board
