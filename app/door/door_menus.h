// The menus inside the door: the first menu, and where the options' actions lead ("menu NAME",
// "back", and "door NAME" when the door has doors of its own), each call of the module on the
// same board. Any other choice is the door's result, for the board to act on: an option without
// an action, or one whose action (a door, a file, goodbye) is the board's to carry out.
#pragma once

#include "app/door/door_choice.h"
#include "board/board.h"
#include "board/host/module_loader.h"
#include "board/menu_loop/session.h"

namespace app {

// Runs the menus from the board's menu until a choice that leaves the door, or none (Enter
// without an option, the caller gone). A menu shown for the first time has its highlight on its
// first offered option when `firstHighlight` says so; shown again, on its last choice. `ui` is
// told while the module waits on a menu (the caller's clicks choose then). With `doors`, a door
// action runs its door program as the session's menu loop does, and the menu comes back.
DoorChoice RunDoorMenus(board::Board& board, board::LoadedModule& module, board::SessionUi& ui,
                        bool firstHighlight, board::SessionDoors* doors);

}  // namespace app
