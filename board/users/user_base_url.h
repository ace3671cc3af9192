// Where the user base is: `sqlite:PATH` or a PostgreSQL URI, as `--users` names it. A URI may
// hold a password; what messages and the log show of it never does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct UserBaseLocation {
  enum class Kind { Sqlite, Postgres } kind = Kind::Sqlite;
  std::string target;  // the SQLite file's path, or the URI as given
  std::string shown;   // the path, or the URI with *** for its password
};

inline constexpr size_t kMaxUserBaseUrlLength = 4096;

// `sqlite:PATH`, `postgresql://...` or `postgres://...`; nullopt, with `why`, otherwise.
std::optional<UserBaseLocation> ParseUserBaseUrl(std::string_view text, std::string& why);
// sqlite:STATE/users.db
UserBaseLocation DefaultUserBase(const std::string& stateDirectory);

// The URI with *** for the password of its user part and of a password= parameter.
std::string HidePasswords(std::string_view uri);
// The URI with each character of those passwords replaced by '*': the same length, for a
// program's own arguments.
std::string MaskPasswords(std::string_view uri);
// Those passwords, as written and percent-decoded: the text that no message may hold.
std::vector<std::string> UriPasswords(std::string_view uri);
// `text` with each of `secrets` replaced by ***.
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace board
