// A stand-in of the board that runs the lightbar as its door, as a board on Linux does: it
// answers a telnet caller (negotiating the line itself), writes the drop file, and starts
// `lightbar door` with the caller's socket inherited; after the door it goes on with the caller.
// And the menus the door shows: a small tree whose options have actions.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/tmux_pane.h"

namespace test {

class StandInBoard {
 public:
  StandInBoard();  // listens on 127.0.0.1, a port of the system's choice
  ~StandInBoard();
  StandInBoard(const StandInBoard&) = delete;
  StandInBoard& operator=(const StandInBoard&) = delete;

  uint16_t port() const { return port_; }
  // Waits for a caller, asks for character mode and the window size (WILL ECHO, WILL SGA,
  // DO NAWS) and takes the client's answers for a while, as a board does before a door.
  bool answer(int timeoutMs = 5000);
  // The caller's socket: the handle of the drop file.
  int caller() const { return caller_; }
  // DOOR32.SYS of the caller on this socket (comm type 2), with `minutes` left.
  std::string door32(int minutes = 30) const;
  // Starts build/lightbar with `args`, the caller's socket inherited; standard input and output
  // are /dev/null, standard error a file.
  void startDoor(const std::vector<std::string>& args);
  // The door's exit status (128 + signal when one ended it); -1 when it runs on past
  // `timeoutMs`.
  int waitDoor(int timeoutMs = 10000);
  std::string doorErrors() const { return files_.read("door.err"); }
  // Ends the door as a board does that must go (SIGTERM).
  void stopDoor();
  // The board's own bytes to the caller, after the door.
  void say(const std::string& text);

 private:
  int listener_ = -1;
  int caller_ = -1;
  uint16_t port_ = 0;
  pid_t door_ = -1;
  TempDir files_;
};

// The menus of the door tests: MAIN ("Files area" leads to FILES, "Messages" has no action,
// "Goodbye" says goodbye, "Sysop tools" is for level 100, and a greeting names the user and the
// node) and FILES ("Download a file" runs the door DL, "Back to main" goes
// back), each option with a block of its own.
struct DoorMenus {
  DoorMenus();
  TempDir menus;
};

// Waits until `text` is gone from the pane's screen (with `escapes`, its colours too).
bool WaitUntilGone(TmuxPane& pane, const std::string& text, bool escapes = false,
                   int timeoutMs = 5000);

}  // namespace test
