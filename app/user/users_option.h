// `--users URL` of serve and user: where the user base is.
#pragma once

#include <string>

#include "board/users/user_base_url.h"

namespace app {

// The base that `option` names (sqlite:PATH or a PostgreSQL URI), or sqlite:STATE/users.db
// when it is empty; a relative path is made absolute. Throws UsageError, naming `optionName`,
// on a bad URL.
board::UserBaseLocation UsersLocation(const std::string& option, const std::string& stateDirectory,
                                      const char* optionName = "--users");

// The option that names the base as a command line gives it: --users without the password, or
// --state.
std::string UsersOptionText(const std::string& option, const std::string& stateDirectory);

// `text` (a command-line error that may quote arguments) with *** for each URI's password.
std::string HideUriPasswords(const std::string& text);

// Overwrites the password of each URI among the program's arguments with '*', so that the
// process list shows none once the arguments are parsed.
void MaskUriPasswords(int argc, char** argv);

inline constexpr const char* kUsersHelp =
    "the user base: sqlite:PATH (default sqlite:STATE/users.db) or a PostgreSQL URI, "
    "postgresql://[user[:password]@][host][:port]/dbname[?param=value...]; a password is "
    "better in ~/.pgpass (PGPASSFILE) or a service file than on the command line";

}  // namespace app
