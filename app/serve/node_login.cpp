#include "app/serve/node_login.h"

#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "app/command_error.h"
#include "board/clock.h"
#include "board/log/event_log.h"
#include "board/login/login_penalties.h"
#include "board/login/login_session.h"
#include "board/users/deferred_user_base.h"
#include "board/users/user_base.h"

namespace app {

namespace {

void Say(board::Transport& line, std::string_view text) {
  board::WriteText(line, text);
  line.flush(-1);
}

// A failure of `name` from the caller's address, in the penalties; the log says when it makes
// the next try wait (never the name: it may be a password typed at the wrong prompt).
void Penalise(const std::string& name, const NodeLoginSettings& login, int node) {
  board::LoginPenalties* penalties = board::LoginPenalties::Shared();
  if (!penalties) return;
  const uint32_t failures = penalties->failed(name, login.address, board::SteadyMs());
  const int64_t waitMs = board::PenaltyMs(failures);
  if (waitMs > 0)
    board::EventLog::Write(board::LogLine("login-penalty")
                               .add("node", node)
                               .add("peer", login.peer)
                               .add("failures", static_cast<int64_t>(failures))
                               .addSeconds("seconds", static_cast<double>(waitMs) / 1000.0));
}

int64_t PenaltyWaitMs(const std::string& name, const NodeLoginSettings& login) {
  board::LoginPenalties* penalties = board::LoginPenalties::Shared();
  return penalties ? penalties->waitMs(name, login.address, board::SteadyMs()) : 0;
}

void Forgive(const std::string& name, const NodeLoginSettings& login) {
  if (board::LoginPenalties* penalties = board::LoginPenalties::Shared())
    penalties->succeeded(name, login.address);
}

}  // namespace

void CheckUserBaseForLogins(const board::UserBaseLocation& users, const std::string& named) {
  const std::string add = "lightbar user add NAME " + named;
  // The nodes' role may only read a shared base.
  const std::string asWriter =
      users.kind == board::UserBaseLocation::Kind::Postgres ? " (as a role that may write it)" : "";
  try {
    const auto base = board::OpenUserBase(users, board::UserBaseAccess::ReadOnly);
    if (base->count() == 0)
      throw Failure("the user base " + base->where() + " has no users; add one with `" + add + "`" +
                    asWriter + ", or serve with --open");
  } catch (const board::UserBaseError& error) {
    if (error.kind == board::UserBaseError::Kind::Missing)
      throw Failure(std::string(error.what()) + "; add a user with `" + add + "`" + asWriter +
                    ", or serve with --open");
    throw Failure(error.what());
  }
}

std::optional<board::CallerProfile> LogInCaller(board::Transport& line,
                                                const board::UserBaseLocation& users,
                                                const board::CallerProfile& node,
                                                const NodeLoginSettings& login,
                                                board::EnterForms& enterForms) {
  try {
    // Each node has a connection of its own (one made before the fork is not the child's),
    // made for the check and only to read; no user's record outlives the call.
    const board::DeferredUserBase base(users, board::UserBaseAccess::ReadOnly);
    board::LoginHooks hooks;
    hooks.loggedIn = [&](const board::User& user) {
      Forgive(user.name, login);
      board::EventLog::Write(board::LogLine("login").add("node", node.node).add("user", user.name));
    };
    // Never the name typed: it may be a password typed at the wrong prompt.
    hooks.failed = [&](const std::string& name) {
      board::EventLog::Write(board::LogLine("login-failed").add("node", node.node));
      Penalise(name, login, node.node);
    };
    hooks.waitBeforeCheckMs = [&](const std::string& name) { return PenaltyWaitMs(name, login); };
    hooks.activity = login.activity;
    board::LoginLimits limits;
    limits.deadlineMs = login.timeoutMs;
    const board::LoginResult result = board::RunLogin(line, base, limits, hooks);
    if (result.end == board::LoginResult::End::TimedOut)
      board::EventLog::Write(
          board::LogLine("login-timeout")
              .add("node", node.node)
              .add("peer", login.peer)
              .addSeconds("seconds", static_cast<double>(login.timeoutMs) / 1e3));
    if (result.end != board::LoginResult::End::LoggedIn || !result.user) return std::nullopt;
    enterForms = result.enterForms;
    return board::ProfileOf(*result.user, node.node, node.speed);
  } catch (const board::UserBaseError& error) {
    // The sysop learns why; the caller only that there is no login now.
    board::EventLog::Write(board::LogLine("error")
                               .add("node", node.node)
                               .add("message", std::string("user base: ") + error.what()));
    if (line.connected()) Say(line, "\r\nNo logins now, please call again later.\r\n");
    return std::nullopt;
  }
}

board::SshPasswordCheck SshLoginCheck(const board::UserBaseLocation& users,
                                      const board::CallerProfile& node,
                                      const NodeLoginSettings& login,
                                      std::optional<board::CallerProfile>& caller) {
  return [users, node, login, &caller](const std::string& name, const std::string& password) {
    // A penalty's wait first, then the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(PenaltyWaitMs(name, login)));
    // A failure takes a second from the check's start, whatever the check cost: how long it
    // takes never tells whether the name exists.
    const auto failedAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    try {
      const auto base = board::OpenUserBase(users, board::UserBaseAccess::ReadOnly);
      if (const auto user = board::Authenticate(*base, name, password)) {
        Forgive(user->name, login);
        board::EventLog::Write(
            board::LogLine("login").add("node", node.node).add("user", user->name));
        caller = board::ProfileOf(*user, node.node, node.speed);
        return true;
      }
    } catch (const board::UserBaseError& error) {
      board::EventLog::Write(board::LogLine("error")
                                 .add("node", node.node)
                                 .add("message", std::string("user base: ") + error.what()));
    }
    board::EventLog::Write(board::LogLine("login-failed").add("node", node.node));
    Penalise(name, login, node.node);
    std::this_thread::sleep_until(failedAt);
    return false;
  };
}

}  // namespace app
