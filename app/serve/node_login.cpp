#include "app/serve/node_login.h"

#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "app/command_error.h"
#include "board/front/log/event_log.h"
#include "board/users/login_session.h"
#include "board/users/user_base.h"

namespace app {

namespace {

void Say(board::Transport& line, std::string_view text) {
  board::WriteText(line, text);
  line.flush(-1);
}

}  // namespace

void CheckUserBaseForLogins(const std::string& stateDirectory) {
  const std::string add = "lightbar user add NAME --state " + stateDirectory;
  try {
    const auto base = board::UserBase::Open(stateDirectory, board::UserBase::Create::No);
    if (base->count() == 0)
      throw Failure("the user base " + base->path() + " has no users; add one with `" + add +
                    "`, or serve with --open");
  } catch (const board::UserBaseError& error) {
    if (error.kind == board::UserBaseError::Kind::Missing)
      throw Failure(std::string(error.what()) + "; add a user with `" + add +
                    "`, or serve with --open");
    throw Failure(error.what());
  }
}

std::optional<board::CallerProfile> LogInCaller(board::Transport& line,
                                                const std::string& stateDirectory,
                                                const board::CallerProfile& node,
                                                board::EnterForms& enterForms) {
  try {
    // Each node has a connection of its own: one made before the fork is not the child's.
    const auto base = board::UserBase::Open(stateDirectory, board::UserBase::Create::No);
    board::LoginHooks hooks;
    hooks.loggedIn = [&](const board::User& user) {
      board::EventLog::Write(board::LogLine("login").add("node", node.node).add("user", user.name));
    };
    // Never the name typed: it may be a password typed at the wrong prompt.
    hooks.failed = [&] {
      board::EventLog::Write(board::LogLine("login-failed").add("node", node.node));
    };
    const board::LoginResult result = board::RunLogin(line, *base, {}, hooks);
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

board::SshPasswordCheck SshLoginCheck(const std::string& stateDirectory,
                                      const board::CallerProfile& node,
                                      std::optional<board::CallerProfile>& caller) {
  return [stateDirectory, node, &caller](const std::string& name, const std::string& password) {
    // A failure takes a second from the check's start, whatever the check cost: how long it
    // takes never tells whether the name exists.
    const auto failedAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    try {
      const auto base = board::UserBase::Open(stateDirectory, board::UserBase::Create::No);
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
