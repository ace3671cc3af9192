#include "board/menu_loop/session_actions.h"

#include "board/actions/action_check.h"
#include "board/board.h"
#include "board/menu_files/menu_files.h"
#include "board/menu_files/menu_screen.h"

namespace board {

namespace {

constexpr char kGoodbyeScreen[] = "GOODBYE.ANS";

// An art file of the menu directory, as a menu screen is sent: to the caller and the local
// screen alike, its SAUCE record and end mark left off. False when it cannot be read.
bool ShowArtFile(Board& board, const std::string& name) {
  auto bytes = ReadRegularFile(board.settings().menuDirectory + name);
  if (!bytes) return false;
  Console& console = board.console();
  console.setColor(0x07);
  console.clearScreen();
  console.sendRaw(StripScreenFile(std::move(*bytes)));
  console.setColor(0x07);
  console.flush();
  return true;
}

// "Press a key" on the bottom row of an art file shown, where that row shows nothing: the
// caller learns what the host waits for without a word drawn over the art.
void SayPressAKey(Board& board) {
  const pc::TextScreen& screen = board.console().interpreter().screen();
  const int row = screen.rows();
  for (int col = 1; col <= screen.cols(); ++col) {
    const uint16_t cell = screen.cell(col, row);
    const auto c = static_cast<uint8_t>(cell & 0xFF);
    if ((c != ' ' && c != 0 && c != 0xFF) || (cell >> 12) != 0) return;
  }
  Console& console = board.console();
  console.gotoXY(1, row);
  console.setColor(0x07);
  console.print("Press a key");
  console.flush();
}

}  // namespace

bool TellAndWait(Board& board, SessionUi& ui, const std::string& text) {
  Console& console = board.console();
  console.setColor(0x07);
  console.print("\n\x1b[K" + text + "  Press a key.");
  console.flush();
  return ui.pauseKey(board).has_value();
}

ActionEnd RunAction(Board& board, SessionUi& ui, const SessionOptions& options, MenuStack& stack,
                    const MenuAction& action) {
  const auto stayUnlessGone = [](bool present) {
    return present ? ActionEnd::Stay : ActionEnd::Gone;
  };
  switch (action.kind) {
    case ActionKind::Menu: {
      const std::string why = CheckActionTarget(board.settings().menuDirectory, action, nullptr);
      if (!why.empty()) {
        if (options.actionRefused) options.actionRefused(action, why);
        return stayUnlessGone(TellAndWait(
            board, ui, "That option leads nowhere: there is no menu " + action.target + "."));
      }
      stack.push(action.target);
      return ActionEnd::Stay;
    }
    case ActionKind::Back:
      stack.pop();
      return ActionEnd::Stay;
    case ActionKind::Show:
      ui.userAt("show " + action.target);
      if (!ShowArtFile(board, action.target)) {
        if (options.actionRefused)
          options.actionRefused(action,
                                "no readable file " + action.target + " in the menu directory");
        return stayUnlessGone(TellAndWait(
            board, ui, "That option leads nowhere: there is no file " + action.target + "."));
      }
      SayPressAKey(board);
      return stayUnlessGone(ui.pauseKey(board).has_value());
    case ActionKind::Door: {
      if (!options.doors)
        return stayUnlessGone(
            TellAndWait(board, ui, "Doors run for callers of serve, not at the local console."));
      ui.userAt("door " + action.target);
      try {
        const std::string told = options.doors->runDoor(board, action.target);
        if (!told.empty()) return stayUnlessGone(TellAndWait(board, ui, told));
      } catch (const HangUp&) {
        return ActionEnd::Gone;
      }
      return ActionEnd::Stay;
    }
    case ActionKind::Goodbye:
      ui.userLeaves();
      ShowArtFile(board, kGoodbyeScreen);
      ui.lastWords(board);
      return ActionEnd::Goodbye;
    case ActionKind::None:
      break;
  }
  return ActionEnd::Stay;
}

}  // namespace board
