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

#include "board/menu_loop/session_ui.h"

namespace board {

class LoadedModule;
struct MenuAction;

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
