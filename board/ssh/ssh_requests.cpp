#include "board/ssh/ssh_requests.h"

namespace board {

SshAnswer AnswerChannelRequest(SshChannelState state, SshRequest request, SshChannelState& next) {
  next = state;
  switch (request) {
    case SshRequest::pty:
      // One pty, before the shell: the board's screen needs a terminal and its size.
      if (state.pty || state.shell) return SshAnswer::refuse;
      next.pty = true;
      return SshAnswer::accept;
    case SshRequest::windowChange:
      return state.pty ? SshAnswer::accept : SshAnswer::refuse;
    case SshRequest::shell:
      // The board is the shell; without a pty there is no screen to draw it on.
      if (!state.pty || state.shell) return SshAnswer::refuse;
      next.shell = true;
      return SshAnswer::accept;
    case SshRequest::exec:
    case SshRequest::subsystem:
    case SshRequest::env:
    case SshRequest::x11:
    case SshRequest::agent:
    case SshRequest::other:
      return SshAnswer::refuse;
  }
  return SshAnswer::refuse;
}

std::string_view SshRequestName(SshRequest request) {
  switch (request) {
    case SshRequest::pty:
      return "pty-req";
    case SshRequest::windowChange:
      return "window-change";
    case SshRequest::shell:
      return "shell";
    case SshRequest::exec:
      return "exec";
    case SshRequest::subsystem:
      return "subsystem";
    case SshRequest::env:
      return "env";
    case SshRequest::x11:
      return "x11-req";
    case SshRequest::agent:
      return "auth-agent-req";
    case SshRequest::other:
      return "other";
  }
  return "other";
}

}  // namespace board
