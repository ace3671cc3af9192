// What the host's menu loop is given: how it pauses for the user's key, what it tells the
// caller's side around each call, and who runs the doors of door actions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace board {

class Board;
struct MenuAction;
struct OfferedOptions;

// Runs the door programs of "door NAME" actions: the node's, for its caller.
class SessionDoors {
 public:
  virtual ~SessionDoors() = default;
  // Runs the door NAME for the board's caller and returns what to tell the caller afterwards in
  // one line (empty: nothing). Throws HangUp when the caller is gone.
  virtual std::string runDoor(Board& board, const std::string& name) = 0;
};

struct SessionOptions {
  bool once = false;              // one call, no pause
  std::vector<std::string> args;  // the arguments after the module's path
  // A menu shown without a choice to remember has its highlight on the first offered option
  // (through the module's argument); the arguments win.
  bool firstHighlight = false;
  SessionDoors* doors = nullptr;  // none: a door action is told it runs only for callers
  // Told of a chosen option whose menu or file is not there (the caller is told in one line).
  std::function<void(const MenuAction& action, const std::string& why)> actionRefused = {};
};

// The key that ends the session in the pause after a choice, in either case.
inline constexpr char kQuitKey = 'Q';

// How the host waits for the user's key in its pause.
class SessionUi {
 public:
  virtual ~SessionUi() = default;
  // The character of the next key (0 for an extended key), or nullopt when the caller is gone.
  virtual std::optional<uint8_t> pauseKey(Board& board) = 0;
  // The module is called on the menu shown, which offers `offered`; the call has ended.
  virtual void menuWaits(Board& board, const OfferedOptions& offered) {
    (void)board;
    (void)offered;
  }
  virtual void menuEnds(Board& board) { (void)board; }
  // The host is about to hang up: what it has shown reaches the caller first.
  virtual void lastWords(Board& board) { (void)board; }
  // The user chose to end the session (the quit key in the pause, a goodbye): told as the
  // choice is taken, before anything else is shown or read, so that the end is known to be the
  // user's even when the line closes right after the key.
  virtual void userLeaves() {}
  // Where the user is now: "menu NAME", "pause", "show FILE", "door NAME" (for the sysop).
  virtual void userAt(const std::string& where) { (void)where; }
};

// The pause through the board's own key wait: a character from the keyboard buffer or the
// caller's line. Extended keys of the local keyboard do not reach it.
class KeyWaitPause : public SessionUi {
 public:
  std::optional<uint8_t> pauseKey(Board& board) override;
};

}  // namespace board
