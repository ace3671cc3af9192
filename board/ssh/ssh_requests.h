// What the board answers to each request an SSH client makes of its session channel: a pty and
// then a shell, nothing else. A pure function of the channel's state, so that the whole table is
// tested apart from any connection.
#pragma once

#include <string_view>

namespace board {

enum class SshRequest {
  Pty,           // "pty-req"
  WindowChange,  // "window-change"
  Shell,         // "shell"
  Exec,          // "exec": a command of the caller's
  Subsystem,     // "subsystem" (sftp and the like)
  Env,           // "env": the client's environment variables
  X11,           // "x11-req"
  Agent,         // "auth-agent-req@openssh.com"
  Other,         // anything else (signal, break, a vendor's request)
};

struct SshChannelState {
  bool pty = false;    // a pty was granted
  bool shell = false;  // the shell runs: the board is on the line
};

enum class SshAnswer {
  Accept,  // granted, and the state moves on
  Refuse,  // answered with a failure
};

// The answer to `request` in `state`; `next` is the state after it.
SshAnswer AnswerChannelRequest(SshChannelState state, SshRequest request, SshChannelState& next);

// The request's name on the wire, for messages.
std::string_view SshRequestName(SshRequest request);

}  // namespace board
