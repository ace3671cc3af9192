#include "app/serve/node_login.h"

#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "app/command_error.h"
#include "board/users/login_session.h"
#include "board/users/user_base.h"

namespace app {

namespace {

// A logfmt value: as it stands when it is a plain word, otherwise quoted and escaped, so that
// no name can add a field or a line.
std::string LogValue(std::string_view value) {
  bool plain = !value.empty();
  for (const char c : value)
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c > '~') plain = false;
  if (plain) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One event line on standard error, in one write so that the nodes' lines never mix.
void LogEvent(const std::string& fields) {
  const std::string line = "event=" + fields + "\n";
  ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  (void)written;
}

void Say(board::Transport& line, std::string_view text) {
  line.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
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
                                                const board::CallerProfile& node) {
  const std::string nodeField = " node=" + std::to_string(node.node);
  try {
    // Each node has a connection of its own: one made before the fork is not the child's.
    const auto base = board::UserBase::Open(stateDirectory, board::UserBase::Create::No);
    board::LoginHooks hooks;
    hooks.loggedIn = [&](const board::User& user) {
      LogEvent("login" + nodeField + " user=" + LogValue(user.name));
    };
    // Never the name typed: it may be a password typed at the wrong prompt.
    hooks.failed = [&] { LogEvent("login-failed" + nodeField); };
    const board::LoginResult result = board::RunLogin(line, *base, {}, hooks);
    if (result.end != board::LoginResult::End::LoggedIn || !result.user) return std::nullopt;
    return board::ProfileOf(*result.user, node.node, node.speed);
  } catch (const board::UserBaseError& error) {
    // The sysop learns why; the caller only that there is no login now.
    const std::string why =
        "lightbar serve: node " + std::to_string(node.node) + ": " + error.what() + "\n";
    ssize_t written = ::write(STDERR_FILENO, why.data(), why.size());
    (void)written;
    if (line.connected()) Say(line, "\r\nNo logins now, please call again later.\r\n");
    return std::nullopt;
  }
}

board::SshPasswordCheck SshLoginCheck(const std::string& stateDirectory,
                                      const board::CallerProfile& node,
                                      std::optional<board::CallerProfile>& caller) {
  return [stateDirectory, node, &caller](const std::string& name, const std::string& password) {
    const std::string nodeField = " node=" + std::to_string(node.node);
    try {
      const auto base = board::UserBase::Open(stateDirectory, board::UserBase::Create::No);
      if (const auto user = board::Authenticate(*base, name, password)) {
        LogEvent("login" + nodeField + " user=" + LogValue(user->name));
        caller = board::ProfileOf(*user, node.node, node.speed);
        return true;
      }
    } catch (const board::UserBaseError& error) {
      const std::string why =
          "lightbar serve: node " + std::to_string(node.node) + ": " + error.what() + "\n";
      ssize_t written = ::write(STDERR_FILENO, why.data(), why.size());
      (void)written;
    }
    LogEvent("login-failed" + nodeField);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // guesses cost time
    return false;
  };
}

}  // namespace app
