// The login at a node's front door: the caller's name and password against the user base,
// one log line for each outcome. `serve --open` skips it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "board/caller_input/enter_forms.h"
#include "board/caller_line/transport.h"
#include "board/host/host_records.h"
#include "board/ssh/ssh_transport.h"
#include "board/users/user_base_url.h"

namespace app {

// Checks at the server's start that the base at `users` opens to read and holds a user; throws
// Failure saying what is wrong and how to put it right (`named`: the option that names the
// base, for the `lightbar user add` it suggests).
void CheckUserBaseForLogins(const board::UserBaseLocation& users, const std::string& named);

// What a node's login needs beyond the user base.
struct NodeLoginSettings {
  int64_t timeoutMs = 60000;       // from the first prompt to a login; 0: no limit
  std::string address;             // the caller's, as the limits count it, for the penalties
  std::string peer;                // the caller's, for the log
  std::function<void()> activity;  // the caller's bytes moved the login on
};

// Logs the caller on `line` in. The profile of the user who logged in, with the node's number
// and speed from `node`; nullopt when the call is to end (too many failures, a hang-up, a base
// that cannot be read). `enterForms` gets the caller's Enter forms as the login left them, for
// the host's key input after it (LineStream::continueInput).
std::optional<board::CallerProfile> LogInCaller(board::Transport& line,
                                                const board::UserBaseLocation& users,
                                                const board::CallerProfile& node,
                                                const NodeLoginSettings& login,
                                                board::EnterForms& enterForms);

// The SSH handshake's password check against the same base: each outcome logged as the login's
// are, a failure taking a second; `caller` gets the profile of the user who got in.
board::SshPasswordCheck SshLoginCheck(const board::UserBaseLocation& users,
                                      const board::CallerProfile& node,
                                      const NodeLoginSettings& login,
                                      std::optional<board::CallerProfile>& caller);

}  // namespace app
