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
  int64_t lastKeyMs = NowMs();
  bool warned = false;
  std::vector<uint8_t> bytes;
  for (;;) {
    const int64_t now = NowMs();
    if (login.state() == Login::State::Failed) {
      Send(transport, login.tick(now));
      if (login.state() == Login::State::Refused) return {LoginResult::End::Refused, {}};
    }
    if (!transport.connected()) return {LoginResult::End::HungUp, {}};
    // How long to wait: for the failure's time, the idle warning, or the idle end.
    int64_t waitMs = -1;
    if (login.state() == Login::State::Failed) waitMs = std::max<int64_t>(0, login.wakeAtMs() - now);
    if (hooks.idleMs > 0) {
      const int64_t idleLeft = lastKeyMs + hooks.idleMs - now;
      if (idleLeft <= 0) return {LoginResult::End::Idle, {}};
      const int64_t warnLeft = idleLeft - hooks.warningMs;
      if (!warned && hooks.warningMs > 0 && warnLeft <= 0) {
        Send(transport, "\r\n" + hooks.warning + "\r\n");
        warned = true;
      }
      const int64_t next = warned || hooks.warningMs <= 0 ? idleLeft : warnLeft;
      waitMs = waitMs < 0 ? next : std::min(waitMs, next);
    }
    bytes.clear();
    transport.read(bytes, waitMs);
    if (!bytes.empty()) {
      lastKeyMs = NowMs();
      warned = false;
    }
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
