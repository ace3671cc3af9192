#include "board/login/login_session.h"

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
  Send(transport, login.start(SteadyMs()));
  std::vector<uint8_t> bytes;
  int64_t lastByteMs = SteadyMs();
  // The shorter of two waits, each -1 for none.
  const auto sooner = [](int64_t a, int64_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); };
  for (;;) {
    const int64_t now = SteadyMs();
    if (login.state() == Login::State::Failed) {
      Send(transport, login.tick(now));
      if (login.state() == Login::State::Refused) return {LoginResult::End::Refused, {}, {}};
    }
    Send(transport, login.expire(now));
    if (login.state() == Login::State::TimedOut) return {LoginResult::End::TimedOut, {}, {}};
    if (!transport.connected()) return {LoginResult::End::HangUp, {}, {}};
    // A failure's time is waited out, and the deadline; otherwise the wait is the line's (its
    // watch ends an idle caller's call, here as anywhere).
    int64_t waitMs =
        login.state() == Login::State::Failed ? std::max<int64_t>(0, login.wakeAtMs() - now) : -1;
    if (login.deadlineAtMs() >= 0)
      waitMs = sooner(waitMs, std::max<int64_t>(0, login.deadlineAtMs() - now));
    // A lone Esc ends when the lull after it passes.
    if (login.waitsForLull())
      waitMs = sooner(waitMs, std::max<int64_t>(0, lastByteMs + kKeyLullMs - now));
    bytes.clear();
    transport.read(bytes, waitMs);
    if (!bytes.empty()) {
      lastByteMs = SteadyMs();
    } else if (login.waitsForLull() && SteadyMs() - lastByteMs >= kKeyLullMs) {
      Send(transport, login.lull(SteadyMs()));
      if (login.moved() && hooks.activity) hooks.activity();
    }
    std::optional<User> user;
    for (const uint8_t byte : bytes) {
      // What the caller typed after the Enter of a check is not the next name (the login drops
      // it), but its bytes still go through the login's input stage, which the menu goes on with.
      Send(transport, login.key(byte, SteadyMs()));
      if (login.moved() && hooks.activity) hooks.activity();
      if (login.state() != Login::State::Checking) continue;
      // A penalty's wait comes before the check; what the caller types meanwhile is dropped.
      const int64_t penaltyMs = hooks.waitBeforeCheckMs ? hooks.waitBeforeCheckMs(login.name()) : 0;
      if (penaltyMs > 0) {
        const int64_t until = SteadyMs() + penaltyMs;
        std::vector<uint8_t> dropped;
        for (int64_t left = penaltyMs; left > 0 && transport.connected();
             left = until - SteadyMs()) {
          const int64_t deadlineLeft =
              login.deadlineAtMs() < 0 ? -1 : login.deadlineAtMs() - SteadyMs();
          if (login.deadlineAtMs() >= 0 && deadlineLeft <= 0) break;
          transport.read(dropped, sooner(left, deadlineLeft));
          std::fill(dropped.begin(), dropped.end(), 0);
          dropped.clear();
        }
        if (!transport.connected()) return {LoginResult::End::HangUp, {}, {}};
        if (login.deadlineAtMs() >= 0 && SteadyMs() >= login.deadlineAtMs()) break;
      }
      user = Authenticate(base, login.name(), login.password());
      login.checked(user.has_value(), SteadyMs());
      if (!user && hooks.failed) hooks.failed(login.name());
    }
    if (login.state() == Login::State::Checking) {
      // The deadline passed in a penalty's wait: the try is not checked.
      login.checked(false, SteadyMs());
      Send(transport, login.expire(SteadyMs()));
      std::fill(bytes.begin(), bytes.end(), 0);
      return {LoginResult::End::TimedOut, {}, {}};
    }
    std::fill(bytes.begin(), bytes.end(), 0);  // the password may be among them
    if (user) {
      if (hooks.loggedIn) hooks.loggedIn(*user);
      return {LoginResult::End::LoggedIn, user, login.input().enterForms()};
    }
  }
}

}  // namespace board
