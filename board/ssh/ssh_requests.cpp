#include "board/ssh/ssh_requests.h"

namespace board {

SshAnswer AnswerChannelRequest(SshChannelState state, SshRequest request, SshChannelState& next) {
  next = state;
  switch (request) {
    case SshRequest::Pty:
      // One pty, before the shell: the board's screen needs a terminal and its size.
      if (state.pty || state.shell) return SshAnswer::Refuse;
      next.pty = true;
      return SshAnswer::Accept;
    case SshRequest::WindowChange:
      return state.pty ? SshAnswer::Accept : SshAnswer::Refuse;
    case SshRequest::Shell:
      // The board is the shell; without a pty there is no screen to draw it on.
      if (!state.pty || state.shell) return SshAnswer::Refuse;
      next.shell = true;
      return SshAnswer::Accept;
    case SshRequest::Exec:
    case SshRequest::Subsystem:
    case SshRequest::Env:
    case SshRequest::X11:
    case SshRequest::Agent:
    case SshRequest::Other:
      return SshAnswer::Refuse;
  }
  return SshAnswer::Refuse;
}

std::string_view SshRequestName(SshRequest request) {
  switch (request) {
    case SshRequest::Pty:
      return "pty-req";
    case SshRequest::WindowChange:
      return "window-change";
    case SshRequest::Shell:
      return "shell";
    case SshRequest::Exec:
      return "exec";
    case SshRequest::Subsystem:
      return "subsystem";
    case SshRequest::Env:
      return "env";
    case SshRequest::X11:
      return "x11-req";
    case SshRequest::Agent:
      return "auth-agent-req";
    case SshRequest::Other:
      return "other";
  }
  return "other";
}

}  // namespace board
