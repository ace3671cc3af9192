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
  int64_t lastByteMs = SteadyMs();
  for (;;) {
    const int64_t now = SteadyMs();
    if (login.state() == Login::State::Failed) {
      Send(transport, login.tick(now));
      if (login.state() == Login::State::Refused) return {LoginResult::End::Refused, {}, {}};
    }
    if (!transport.connected()) return {LoginResult::End::HangUp, {}, {}};
    // A failure's time is waited out; otherwise the wait is the line's (its watch ends an idle
    // caller's call, here as anywhere).
    int64_t waitMs =
        login.state() == Login::State::Failed ? std::max<int64_t>(0, login.wakeAtMs() - now) : -1;
    // A lone Esc ends when the lull after it passes.
    if (login.waitsForLull()) {
      const int64_t lullLeft = std::max<int64_t>(0, lastByteMs + kKeyLullMs - now);
      waitMs = waitMs < 0 ? lullLeft : std::min(waitMs, lullLeft);
    }
    bytes.clear();
    transport.read(bytes, waitMs);
    if (!bytes.empty()) {
      lastByteMs = SteadyMs();
    } else if (login.waitsForLull() && SteadyMs() - lastByteMs >= kKeyLullMs) {
      Send(transport, login.lull(SteadyMs()));
    }
    std::optional<User> user;
    for (const uint8_t byte : bytes) {
      // What the caller typed after the Enter of a check is not the next name (the login drops
      // it), but its bytes still go through the login's input stage, which the menu goes on with.
      Send(transport, login.key(byte, SteadyMs()));
      if (login.state() != Login::State::Checking) continue;
      user = Authenticate(base, login.name(), login.password());
      login.checked(user.has_value(), SteadyMs());
      if (!user && hooks.failed) hooks.failed();
    }
    std::fill(bytes.begin(), bytes.end(), 0);  // the password may be among them
    if (user) {
      if (hooks.loggedIn) hooks.loggedIn(*user);
      return {LoginResult::End::LoggedIn, user, login.input().enterForms()};
    }
  }
}

}  // namespace board
