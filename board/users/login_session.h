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
  enum class End { LoggedIn, Refused, HungUp, Idle } end = End::HungUp;
  std::optional<User> user;  // with LoggedIn
};

struct LoginHooks {
  std::function<void(const User&)> loggedIn;  // after a name and password matched
  std::function<void()> failed;               // after each failure
  // Milliseconds the caller may type nothing (0: no limit), and a line sent `warningMs` before
  // that ends the login.
  int64_t idleMs = 0;
  int64_t warningMs = 0;
  std::string warning;
};

LoginResult RunLogin(Transport& transport, const UserBase& base, const LoginLimits& limits,
                     const LoginHooks& hooks);

}  // namespace board
