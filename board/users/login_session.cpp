#include "board/users/login_session.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace board {

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Send(Transport& transport, const std::string& text) {
  if (text.empty()) return;
  transport.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  transport.flush(-1);
}

}  // namespace

LoginResult RunLogin(Transport& transport, const UserBase& base, const LoginLimits& limits,
                     const LoginHooks& hooks) {
  Login login(limits);
  Send(transport, login.start());
  std::vector<uint8_t> bytes;
  for (;;) {
    const int64_t now = NowMs();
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
      Send(transport, login.key(byte, NowMs()));
      if (login.state() != Login::State::Checking) continue;
      const std::optional<User> user = Authenticate(base, login.name(), login.password());
      login.checked(user.has_value(), NowMs());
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
