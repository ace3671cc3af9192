#include "app/serve/node_login.h"

#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "app/command_error.h"
#include "board/front/log/event_log.h"
#include "board/users/deferred_user_base.h"
#include "board/users/login_session.h"
#include "board/users/user_base.h"

namespace app {

namespace {

void Say(board::Transport& line, std::string_view text) {
  board::WriteText(line, text);
  line.flush(-1);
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
                                                board::EnterForms& enterForms) {
  try {
    // Each node has a connection of its own (one made before the fork is not the child's),
    // made for the check and only to read; no user's record outlives the call.
    const board::DeferredUserBase base(users, board::UserBaseAccess::ReadOnly);
    board::LoginHooks hooks;
    hooks.loggedIn = [&](const board::User& user) {
      board::EventLog::Write(board::LogLine("login").add("node", node.node).add("user", user.name));
    };
    // Never the name typed: it may be a password typed at the wrong prompt.
    hooks.failed = [&] {
      board::EventLog::Write(board::LogLine("login-failed").add("node", node.node));
    };
    const board::LoginResult result = board::RunLogin(line, base, {}, hooks);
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
                                      std::optional<board::CallerProfile>& caller) {
  return [users, node, &caller](const std::string& name, const std::string& password) {
    // A failure takes a second from the check's start, whatever the check cost: how long it
    // takes never tells whether the name exists.
    const auto failedAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    try {
      const auto base = board::OpenUserBase(users, board::UserBaseAccess::ReadOnly);
      if (const auto user = board::Authenticate(*base, name, password)) {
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
    std::this_thread::sleep_until(failedAt);
    return false;
  };
}

}  // namespace app
