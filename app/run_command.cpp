// `lightbar run`: a session at the local console in the user's terminal.

#include <cstdio>
#include <iostream>
#include <memory>

#include "app/caller_options.h"
#include "app/commands.h"
#include "app/menu_place.h"
#include "board/host/module_loader.h"
#include "board/menu_files/menu_screen.h"
#include "board/menu_loop/session.h"
#include "board/sysop_terminal/terminal.h"
#include "board/sysop_terminal/terminal_input.h"
#include "board/sysop_terminal/terminal_signals.h"

namespace app {

namespace {

// The shell convention is 128 plus the signal number, and SIGINT is 2.
constexpr int kInterruptedStatus = 130;  // as a shell reports an end by Ctrl-C

struct RunCommand {
  CallerOptions caller;
  bool once = false;
  bool noFirstHighlight = false;
};

// Turns a TerminalError into Failure, the kind of error this command reports by its message.
std::unique_ptr<board::Terminal> OpenTerminal() {
  try {
    return std::make_unique<board::Terminal>();
  } catch (const board::TerminalError& error) {
    throw Failure(error.what());
  }
}

// Reads the options, warns about a missing highlight file, runs the session inside a block of its
// own and turns its end into an exit status. What is needed afterwards, selection and gone, is
// declared outside that block.
int RunSession(const RunCommand& options) {
  const board::BoardSettings settings = options.caller.boardSettings();
  const std::unique_ptr<board::LoadedModule> module = options.caller.openModule();
  // Without its highlight file a menu never lights up: say why, once.
  const MenuPlace place{settings.menuDirectory, settings.menuName};
  // Written before the terminal is opened, so the warning does not land in the middle of a drawn
  // menu.
  if (!place.has(".GLM"))
    std::cerr << "lightbar run: there is no " << place.file(".GLM")
              << ", so no option lights up (Alt-F opens the editor that makes one)\n";

  std::optional<uint8_t> selection;
  std::string gone;
  {
    // Declared first in the block and therefore destroyed last: input refers to the terminal, and
    // the board is built on input.
    const std::unique_ptr<board::Terminal> terminal = OpenTerminal();
    board::RealClock clock;
    board::NoLine line;
    board::TerminalInput input(*terminal, settings.caller.speed != 0);
    board::Board board(settings, clock, line, input);
    board::SessionOptions session;
    session.once = options.once;
    session.args = options.caller.args;
    session.firstHighlight = !options.noFirstHighlight;
    selection = board::RunMenuSession(board, *module, session, input);
    // Copied out here because input ends with the block, while the exit status is decided after
    // it.
    gone = input.gone();
    terminal->close();
  }
  // Runs once the terminal is closed, since a signal raised again may end the process on the spot
  // and nothing below would run.
  board::TerminalSignals::RaisePending();  // SIGTERM, SIGHUP: end as the signal asked
  // Tested before the print, so a Ctrl-C under --once leaves standard output empty and a script
  // does not take it for a choice.
  if (gone == "interrupted") return kInterruptedStatus;
  // Enter with nothing lit reaches the host as CR: no choice, so nothing is printed.
  if (options.once && selection && *selection != '\r') {
    // Without the cast to char the meaning would hang on the integer type; with it, byte 65 is
    // printed as "A".
    std::cout << static_cast<char>(*selection) << "\n";
    std::cout.flush();
  }
  return 0;
}

}  // namespace

CommandRunner AddRunCommand(CLI::App& app) {
  // Shared ownership, because the parser writes into these fields after this function has returned
  // and the runner reads them later still.
  auto options = std::make_shared<RunCommand>();
  CLI::App* command = app.add_subcommand("run", "a session at the local console, in this terminal");
  options->caller.addTo(*command);
  command->add_flag("--once", options->once,
                    "end after one call and print the selected character on standard output");
  command->add_flag("--no-first-highlight", options->noFirstHighlight,
                    "show a menu without a highlight until a key (by default the first option "
                    "has it; --arg chooses another)");
  command->footer(
      "The menu is drawn on the controlling terminal (/dev/tty), so standard output may be\n"
      "redirected: choice=$(lightbar run --once --menus DIR --menu MAIN).\n"
      "Keys: the cursor keys move the highlight, Enter or an option's hotkey selects it,\n"
      "Esc takes the highlight away, Alt-F (Esc f) opens the edit mode, Alt-G switches the\n"
      "capture of local keys. After a choice the host shows it and waits: Q quits, any other\n"
      "key shows the menu again. Ctrl-C quits at any time (exit status 130).");
  // The lambda holds its own reference to the options, and it must be called only after parsing
  // has filled them in.
  return [options] { return RunSession(*options); };
}

}  // namespace app
