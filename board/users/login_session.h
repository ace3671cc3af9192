// The login on a caller's line: the prompts through the transport, the caller's bytes into the
// login's state machine, the check against the user base.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "board/line/transport.h"
#include "board/users/login.h"
#include "board/users/user_base.h"

namespace board {

struct LoginResult {
  enum class End { LoggedIn, Refused, HangUp } end = End::HangUp;
  std::optional<User> user;  // with LoggedIn
  // The caller's Enter forms as the login left them, for the line after it (LineStream::
  // continueInput): an LF that follows the password's CR in a later packet is still its Enter.
  EnterForms enterForms;
};

struct LoginHooks {
  std::function<void(const User&)> loggedIn;  // after a name and password matched
  std::function<void()> failed;               // after each failure
};

LoginResult RunLogin(Transport& transport, const UserBase& base, const LoginLimits& limits,
                     const LoginHooks& hooks);

}  // namespace board
