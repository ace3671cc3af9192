// The host's menu loop, shared by `run` and `serve`: show the menu, call the module, take the
// selection it left in the keyboard buffer; then, unless the session is one call, do what the
// chosen option's action says (another menu, back, an art file, a door, goodbye), or, for an
// option without one, show which option was chosen and pause until the user presses a key: the
// quit key ends the session, any other key shows the menu again. A caller who is gone ends the
// session at any point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board {

class Board;
class LoadedModule;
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
};

// The pause through the board's own key wait: a character from the keyboard buffer or the
// caller's line. Extended keys of the local keyboard do not reach it.
class KeyWaitPause : public SessionUi {
 public:
  std::optional<uint8_t> pauseKey(Board& board) override;
};

// Takes every key out of the keyboard buffer and returns the last one's character: the
// selection, which the module puts there as the call ends.
std::optional<uint8_t> TakeSelection(Board& board);

// The module's arguments that preselect the option of a selection: its hotkey, the first
// character of the first argument; none for Enter or no selection.
inline constexpr uint8_t kFirstHotkey = 0x20;  // hotkeys below are not listed
std::vector<std::string> PreselectionArgs(std::optional<uint8_t> selection);

// An option's text as a caller reads it: without the host's layout marks (';', '^'), colour codes
// ("\c") and control characters, trimmed.
std::string PlainOptionText(std::string_view text);

// What the pause shows for a selection: the hotkey and the option's text from the menu's file
// (or GLOBAL.PBM), "Enter", or "nothing".
std::string SelectionText(const Board& board, std::optional<uint8_t> selection);

// The action of the option a selection chose: the first item with that hotkey in the menu's
// file, then in GLOBAL.PBM; none for an option without one, Enter or no selection.
std::optional<MenuAction> SelectionAction(const Board& board, std::optional<uint8_t> selection);

// Runs calls until the user quits, says goodbye or is gone, or after one call with `once`. Returns
// the selection of the last call, nullopt when it made none or the caller left during it.
std::optional<uint8_t> RunMenuSession(Board& board, LoadedModule& module,
                                      const SessionOptions& options, SessionUi& ui);

}  // namespace board
