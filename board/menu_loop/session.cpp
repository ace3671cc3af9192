/*
 * Runs a user's session as rounds of showing the current menu, calling the module and reading its
 * answer from the keyboard buffer. The answer is looked up as a hotkey in the menu's items, then
 * in GLOBAL.PBM. An item with an action is handed to RunAction, which may change the MenuStack and
 * so the next round's menu; otherwise the choice is shown and the loop pauses. The buffer carries
 * the answer, so it is emptied before each call and read after it.
 */
#include "board/menu_loop/session.h"

#include <cctype>

#include "board/actions/menu_action.h"
#include "board/actions/menu_stack.h"
#include "board/board.h"
#include "board/host/module_loader.h"
#include "board/menu_files/menu_files.h"
#include "board/menu_files/menu_screen.h"
#include "board/menu_loop/session_actions.h"
#include "board/menu_options/offered_options.h"
#include "module/contract/records.h"

namespace board {

namespace {

constexpr char kPauseText[] = "Press Q to quit, any other key to show the menu again.";

// The first option of a menu file with this hotkey (letters in either case).
std::optional<lightbar::MenuItem> FindOption(const std::string& path, uint8_t hotkey) {
  for (const lightbar::MenuItem& item : ReadMenuItems(path))
    if (std::toupper(item.hotkey()) == std::toupper(hotkey)) return item;
  return std::nullopt;
}

// The option of a selection: the menu's own first, then GLOBAL.PBM's.
std::optional<lightbar::MenuItem> SelectedOption(const Board& board, uint8_t selection) {
  const std::string& directory = board.settings().menuDirectory;
  auto option = FindOption(directory + board.settings().menuName + ".PBM", selection);
  if (!option) option = FindOption(directory + "GLOBAL.PBM", selection);
  return option;
}

// An option text without the host's layout marks (';', '^'), colour codes ("\c") and control
// characters, trimmed.
std::string PlainText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The character after a backslash goes with it, whatever it is, so "\3^Quit; " comes out as
    // "Quit". A backslash at the very end is simply dropped.
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == ';' || c == '^' || c < 0x20 || c == 0x7F) continue;
    out += static_cast<char>(c);
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string PlainOptionText(std::string_view text) {
  return PlainText(text);
}

// 'M' gives the one argument "M"; Enter (0x0D) is below kFirstHotkey and gives none.
std::vector<std::string> PreselectionArgs(std::optional<uint8_t> selection) {
  if (!selection || *selection < kFirstHotkey) return {};
  return {std::string(1, static_cast<char>(*selection))};
}

// A hang-up becomes nullopt here, so the session loop ends by a plain return instead of an
// exception.
std::optional<uint8_t> KeyWaitPause::pauseKey(Board& board) {
  try {
    return board.waitKey();
  } catch (const HangUp&) {
    return std::nullopt;
  }
}

// Reads until the buffer is empty, so earlier keys are discarded and the last one wins; an empty
// buffer gives nullopt.
std::optional<uint8_t> TakeSelection(Board& board) {
  std::optional<uint8_t> last;
  while (const auto key = board.machine().keyboard.read()) last = key->character;
  return last;
}

std::string SelectionText(const Board& board, std::optional<uint8_t> selection) {
  if (!selection) return "Selected: nothing";
  if (*selection == '\r') return "Selected: Enter";
  std::string text = "Selected: ";
  text += static_cast<char>(*selection);
  if (const auto option = SelectedOption(board, *selection)) {
    const std::string plain = PlainText(option->text());
    if (!plain.empty()) text += "  " + plain;
  }
  return text;
}

std::optional<MenuAction> SelectionAction(const Board& board, std::optional<uint8_t> selection) {
  if (!selection || *selection < kFirstHotkey) return std::nullopt;
  const auto option = SelectedOption(board, *selection);
  if (!option) return std::nullopt;
  return ReadAction(option->bytes);
}

std::optional<uint8_t> RunMenuSession(Board& board, LoadedModule& module,
                                      const SessionOptions& options, SessionUi& ui) {
  MenuStack stack(board.settings().menuName);
  for (;;) {
    // The option lookups read the menu name from the settings, so these must follow the stack
    // before anything is shown or looked up.
    if (board.settings().menuName != stack.current()) board.goToMenu(stack.current());
    TakeSelection(board);  // the buffer holds only what the next call leaves
    ShowMenuScreen(board);
    // Shown again, a menu has its highlight on its own last choice; the sysop's arguments win.
    const std::vector<std::string> args =
        options.args.empty() ? PreselectionArgs(stack.remembered()) : options.args;
    // Must come after the menu is drawn: relative blocks are located by searching the screen for
    // their option's text.
    const OfferedOptions offered = FindOfferedOptions(board);
    // The first offered option is the last resort, after the sysop's arguments and the remembered
    // choice; with no blocks there is still no argument.
    const std::vector<std::string> callArgs =
        args.empty() && options.firstHighlight ? PreselectionArgs(offered.first()) : args;
    ui.userAt("menu " + board.settings().menuName);
    ui.menuWaits(board, offered);
    const CallOutcome outcome = CallModule(board, module, callArgs);
    ui.menuEnds(board);
    if (!outcome.returned) return std::nullopt;
    const std::optional<uint8_t> selection = TakeSelection(board);
    // A single call ends here, before its choice is remembered or its action run.
    if (options.once) return selection;
    // Stored before the action runs, because a push or pop there would make another menu the
    // current one.
    stack.remember(selection);
    if (const std::optional<MenuAction> action = SelectionAction(board, selection)) {
      const ActionEnd end = RunAction(board, ui, options, stack, *action);
      // Goodbye and Gone both end the session; Stay goes round again with whatever menu the stack
      // now names.
      if (end != ActionEnd::Stay) return selection;
      continue;
    }
    Console& console = board.console();
    console.setColor(0x07);
    // Below where the call left the cursor, each on a line of its own.
    console.print("\n\x1b[K" + SelectionText(board, selection) + "\n\x1b[K" + kPauseText);
    console.flush();
    ui.userAt("pause");
    const std::optional<uint8_t> key = ui.pauseKey(board);
    if (!key) return selection;
    if (std::toupper(*key) == kQuitKey) {
      ui.userLeaves();
      return selection;
    }
  }
}

}  // namespace board
