#include "app/door/door_menus.h"

#include <cctype>

#include "board/actions/action_check.h"
#include "board/actions/menu_stack.h"
#include "board/menu_files/menu_files.h"
#include "board/menu_files/menu_screen.h"
#include "board/menu_loop/session.h"
#include "board/menu_loop/session_actions.h"
#include "board/menu_options/offered_options.h"

namespace app {

namespace {

// The first option with this hotkey in the menu's file, else in GLOBAL.PBM (letters in either
// case, as the host's selection text finds it).
std::optional<lightbar::MenuItem> FindOption(const board::Board& board, uint8_t hotkey) {
  const std::string& directory = board.settings().menuDirectory;
  for (const std::string& name : {board.settings().menuName, std::string("GLOBAL")})
    for (const lightbar::MenuItem& item : board::ReadMenuItems(directory + name + ".PBM"))
      if (std::toupper(item.hotkey()) == std::toupper(hotkey)) return item;
  return std::nullopt;
}

// One line below the menu for an action that leads nowhere, read until a key; the caller stays
// on the menu.
void TellNowhere(board::Board& board, const std::string& why) {
  board::Console& console = board.console();
  console.setColor(0x07);
  console.print("\n\x1b[KThis option leads nowhere: " + why + ". Press a key.");
  console.flush();
  try {
    board.waitKey();
  } catch (const board::HangUp&) {
    // the next call finds the caller gone
  }
}

}  // namespace

DoorChoice RunDoorMenus(board::Board& board, board::LoadedModule& module, board::SessionUi& ui,
                        bool firstHighlight, board::SessionDoors* doors) {
  board::MenuStack stack(board.settings().menuName);
  for (;;) {
    board.goToMenu(stack.current());
    DoorChoice none;
    none.menu = stack.current();
    board::TakeSelection(board);  // the buffer holds only what the next call leaves
    board::ShowMenuScreen(board);
    const board::OfferedOptions offered = board::FindOfferedOptions(board);
    // Shown again, a menu has its highlight on its last choice.
    std::optional<uint8_t> preselected = stack.remembered();
    if (!preselected && firstHighlight) preselected = offered.first();
    ui.menuWaits(board, offered);
    const board::CallOutcome outcome =
        board::CallModule(board, module, board::PreselectionArgs(preselected));
    ui.menuEnds(board);
    if (!outcome.returned) return none;
    const std::optional<uint8_t> selection = board::TakeSelection(board);
    if (!selection || *selection < board::kFirstHotkey) return none;
    DoorChoice choice;
    choice.hotkey = *selection;
    choice.menu = stack.current();
    const std::optional<lightbar::MenuItem> item = FindOption(board, *selection);
    if (item) {
      choice.text = board::PlainOptionText(item->text());
      choice.action = board::ReadAction(item->bytes);
    }
    stack.remember(selection);
    if (!choice.action) return choice;
    switch (choice.action->kind) {
      case board::ActionKind::Menu: {
        const std::string why =
            board::CheckActionTarget(board.settings().menuDirectory, *choice.action, nullptr);
        if (!why.empty()) {
          TellNowhere(board, why);
          continue;
        }
        stack.push(choice.action->target);
        continue;
      }
      case board::ActionKind::Back:
        stack.pop();  // at the first menu it stays
        continue;
      case board::ActionKind::Door: {
        if (!doors) return choice;  // the board's to run
        board::SessionOptions session;
        session.doors = doors;
        if (board::RunAction(board, ui, session, stack, *choice.action) == board::ActionEnd::Gone)
          return none;
        continue;
      }
      default:
        return choice;  // a door, a file, goodbye: the board's to carry out
    }
  }
}

}  // namespace app
