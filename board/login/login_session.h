// The login on a caller's line: the prompts through the transport, the caller's bytes into the
// login's state machine, the check against the user base.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "board/caller_line/transport.h"
#include "board/login/login.h"
#include "board/users/user_base.h"

namespace board {

struct LoginResult {
  enum class End { LoggedIn, Refused, TimedOut, HangUp } end = End::HangUp;
  std::optional<User> user;  // with LoggedIn
  // The caller's Enter forms as the login left them, for the line after it (LineStream::
  // continueInput): an LF that follows the password's CR in a later packet is still its Enter.
  EnterForms enterForms;
};

struct LoginHooks {
  std::function<void(const User&)> loggedIn;  // after a name and password matched
  // After each failure, with the name tried (for the penalties; never for the log).
  std::function<void(const std::string& name)> failed;
  // How long a try of this name must still wait before it is checked (a penalty); none: 0.
  std::function<int64_t(const std::string& name)> waitBeforeCheckMs;
  // The caller's bytes moved the login on: the line's idle time starts again. Bytes the login
  // drops are no activity.
  std::function<void()> activity;
};

LoginResult RunLogin(Transport& transport, const UserBase& base, const LoginLimits& limits,
                     const LoginHooks& hooks);

}  // namespace board
