// What the board answers to each request an SSH client makes of its session channel: a pty and
// then a shell, nothing else. A pure function of the channel's state, so that the whole table is
// tested apart from any connection.
#pragma once

#include <string_view>

namespace board {

enum class SshRequest {
  pty,           // "pty-req"
  windowChange,  // "window-change"
  shell,         // "shell"
  exec,          // "exec": a command of the caller's
  subsystem,     // "subsystem" (sftp and the like)
  env,           // "env": the client's environment variables
  x11,           // "x11-req"
  agent,         // "auth-agent-req@openssh.com"
  other,         // anything else (signal, break, a vendor's request)
};

struct SshChannelState {
  bool pty = false;    // a pty was granted
  bool shell = false;  // the shell runs: the board is on the line
};

enum class SshAnswer {
  accept,  // granted, and the state moves on
  refuse,  // answered with a failure
};

// The answer to `request` in `state`; `next` is the state after it.
SshAnswer AnswerChannelRequest(SshChannelState state, SshRequest request, SshChannelState& next);

// The request's name on the wire, for messages.
std::string_view SshRequestName(SshRequest request);

}  // namespace board
