// The stack of a caller's line, from the watched transport to the host's menu session: the
// terminal's setup (encoding and window), the encoding, the idle notices, a window too small,
// the line stream and the host's session on it, and the board. `serve`'s nodes and `door` both
// build it here; what differs between them (the login, what is logged, the menus) comes in as
// hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/board.h"
#include "board/caller_input/enter_forms.h"
#include "board/caller_line/line_session.h"
#include "board/caller_line/line_stream.h"
#include "board/caller_line/line_watch.h"
#include "board/caller_line/terminal_setup.h"

namespace app {

struct CallerLineSettings {
  // The caller and the menu; cols and rows are used when the line tells no window.
  board::BoardSettings board;
  board::EncodingChoice encoding = board::EncodingChoice::Auto;
  // A window that the line's own report and the probe do not change (the sysop said so).
  std::optional<board::WindowSize> window;
  // The line's own window is the board's fixed pty size: the caller is asked, and the answer wins.
  bool lineWindowIsGuess = false;
  uint32_t paceBps = 0;  // the caller's output at most this many bits a second; 0: no pace
  int64_t lullMs = board::kDefaultLineLullMs;
};

struct CallerLineHooks {
  // Told what was found of the caller's terminal, with the type its client names, if any.
  std::function<void(board::Encoding, board::WindowSize, const std::optional<std::string>& type)>
      terminal;
  // Before the menu: the caller who logged in on the line, nullopt when none did (the call ends
  // there). Empty: the caller of the settings.
  std::function<std::optional<board::CallerProfile>(board::Transport&, board::EnterForms&)> logIn;
  // The menus, on the board made for the caller, on its line and the host's session there.
  std::function<void(board::Board&, board::LineStream&, board::LineSession&)> session;
};

// Runs the caller's line until the session returns or the caller is gone. `alwaysUtf8`: the
// transport's terminal reads UTF-8 whatever it is asked.
void RunCallerLine(board::WatchedTransport& line, bool alwaysUtf8,
                   const CallerLineSettings& settings, const CallerLineHooks& hooks);

}  // namespace app
