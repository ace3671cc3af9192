#include "board/users/login_session.h"

#include <algorithm>
#include <vector>

#include "board/clock.h"

namespace board {

namespace {

void Send(Transport& transport, const std::string& text) {
  if (text.empty()) return;
  WriteText(transport, text);
  transport.flush(-1);
}

}  // namespace

LoginResult RunLogin(Transport& transport, const UserBase& base, const LoginLimits& limits,
                     const LoginHooks& hooks) {
  Login login(limits);
  Send(transport, login.start());
  std::vector<uint8_t> bytes;
  for (;;) {
    const int64_t now = SteadyMs();
    if (login.state() == Login::State::Failed) {
      Send(transport, login.tick(now));
      if (login.state() == Login::State::Refused) return {LoginResult::End::Refused, {}};
    }
    if (!transport.connected()) return {LoginResult::End::HungUp, {}};
    // A failure's time is waited out; otherwise the wait is the line's (its watch ends an idle
    // caller's call, here as anywhere).
    const int64_t waitMs =
        login.state() == Login::State::Failed ? std::max<int64_t>(0, login.wakeAtMs() - now) : -1;
    bytes.clear();
    transport.read(bytes, waitMs);
    for (const uint8_t byte : bytes) {
      Send(transport, login.key(byte, SteadyMs()));
      if (login.state() != Login::State::Checking) continue;
      const std::optional<User> user = Authenticate(base, login.name(), login.password());
      login.checked(user.has_value(), SteadyMs());
      if (user) {
        std::fill(bytes.begin(), bytes.end(), 0);  // the password was among them
        if (hooks.loggedIn) hooks.loggedIn(*user);
        return {LoginResult::End::LoggedIn, user};
      }
      if (hooks.failed) hooks.failed();
      // What the caller typed while the check ran is not the next name.
      break;
    }
    std::fill(bytes.begin(), bytes.end(), 0);
  }
}

}  // namespace board
