// What the host's menu loop does for a chosen option's action: go to another menu or back, show
// an art file, run a door, say goodbye. An action whose menu or file is missing is told to the
// caller in one line, and the menu stays.
#pragma once

#include <string>

#include "board/actions/menu_action.h"
#include "board/actions/menu_stack.h"
#include "board/menu_loop/session_ui.h"

namespace board {

enum class ActionEnd { Stay, Goodbye, Gone };

// Does `action`; the stack says which menu is shown next.
ActionEnd RunAction(Board& board, SessionUi& ui, const SessionOptions& options, MenuStack& stack,
                    const MenuAction& action);

// Tells the caller `text` on a line of its own below the menu, and waits for a key. False when
// the caller is gone.
bool TellAndWait(Board& board, SessionUi& ui, const std::string& text);

}  // namespace board
