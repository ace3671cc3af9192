#include "app/caller_line.h"

#include "board/caller_line/encoding_transport.h"
#include "board/caller_line/idle_notice.h"
#include "board/caller_line/window_notice.h"
#include "board/clock.h"
#include "board/menu_files/menu_extent.h"

namespace app {

namespace {

// The idle warning laid over the menu screen; once the watch has ended the call, what the
// caller typed ahead is no one's.
void WarnOnScreen(board::WatchedTransport& line, board::Board& board, board::LineStream& caller) {
  board::WatchedTransport::Notices notices =
      board::IdleNoticesOnScreen(caller, board.machine().screen);
  notices.ending = [&caller] { caller.stopClicksNow(); };
  notices.ended = [&board, &caller] {
    caller.dropInput();
    board.dropLineInput();
  };
  line.setNotices(std::move(notices));
}

}  // namespace

void RunCallerLine(board::WatchedTransport& line, bool alwaysUtf8,
                   const CallerLineSettings& settings, const CallerLineHooks& hooks) {
  const board::EncodingChoice choice = alwaysUtf8 ? board::EncodingChoice::Utf8 : settings.encoding;
  const board::WindowSource source = settings.window              ? board::WindowSource::Fixed
                                     : settings.lineWindowIsGuess ? board::WindowSource::Guess
                                                                  : board::WindowSource::Line;
  const board::TerminalSetup terminal = board::SetUpTerminal(line, choice, source);
  if (!line.connected()) return;
  board::EncodingTransport transport(line, terminal.encoding);
  transport.unread(terminal.early);
  transport.dropLateReports(terminal.lateReports);
  // Before the menu (the login, say) the warning is a line of its own.
  line.setNotices(board::IdleNoticesAsLines(transport));
  board::BoardSettings boardSettings = settings.board;
  board::WindowSize window =
      settings.window.value_or(terminal.window.value_or(board::WindowSize{}));
  if (window.cols <= 0) window.cols = boardSettings.cols;
  if (window.rows <= 0) window.rows = boardSettings.rows;
  if (hooks.terminal) hooks.terminal(terminal.encoding, window, line.terminalType());
  board::EnterForms enterForms;  // the caller's, carried from the login to the menu
  if (hooks.logIn) {
    const auto user = hooks.logIn(transport, enterForms);
    if (!user) return;
    boardSettings.caller = *user;
  }
  // The menu's screen as the board's size draws it: what the caller's window must hold.
  const board::WindowSize needed = board::WindowNeeded(board::MenuScreenExtent(boardSettings));
  std::vector<uint8_t> ahead;  // typed after the key that went on past the notice
  if (!settings.window) {
    board::SmallWindowOutcome told =
        board::TellSmallWindow(transport, window, needed, enterForms, settings.lullMs);
    window = told.window;
    enterForms = told.enterForms;
    ahead = std::move(told.ahead);
  }
  if (!transport.connected()) return;
  const board::WindowSize screen = board::ScreenForWindow(window, needed);
  boardSettings.cols = screen.cols;
  boardSettings.rows = screen.rows;
  board::LineStream caller(transport, {boardSettings.cols, boardSettings.rows, settings.paceBps,
                                       settings.lullMs, window});
  caller.continueInput(enterForms);
  caller.typedAhead(ahead);
  board::LineSession lineSession(caller);
  board::RealClock clock;
  board::Board board(boardSettings, clock, caller, lineSession);
  WarnOnScreen(line, board, caller);
  hooks.session(board, caller, lineSession);
  line.setNotices({});
}

}  // namespace app
