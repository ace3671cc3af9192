/*
 * Reads the text that names a user base and keeps the passwords in it out of what is shown. One
 * scan finds where a URI's passwords lie, and the functions that hide, mask or collect them work
 * from those offsets. Parsing keeps the URI as given for connecting, beside a hidden form for
 * messages. The collected passwords can then be struck out of text that comes from elsewhere, such
 * as an error message.
 */
#include "board/users/user_base_url.h"

#include <algorithm>
#include <filesystem>

namespace board {

namespace {

constexpr std::string_view kSqlite = "sqlite:";
constexpr std::string_view kHidden = "***";

// A byte range counted from the start of the whole URI, not of its user part or query.
struct Part {
  size_t at = 0;
  size_t size = 0;
};

// Where the passwords of a URI are in it: after the ':' of its user part, and the values of
// its password= parameters.
std::vector<Part> PasswordParts(std::string_view uri) {
  std::vector<Part> parts;
  const size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return parts;
  const size_t start = scheme + 3;
  const size_t query = std::min(uri.find('?', start), uri.size());
  // The user part ends at the last '@' before the query: a password may hold '/' or '@'.
  const size_t atSign = uri.substr(start, query - start).rfind('@');
  if (atSign != std::string_view::npos) {
    const size_t colon = uri.substr(start, atSign).find(':');
    if (colon != std::string_view::npos) parts.push_back({start + colon + 1, atSign - colon - 1});
  }
  // `at` stands on the '?' or on an '&', and `from` just after it. Without a query it equals the
  // size and the loop does not run.
  for (size_t at = query; at < uri.size();) {
    const size_t from = at + 1;
    const size_t end = std::min(uri.find('&', from), uri.size());
    const std::string_view pair = uri.substr(from, end - from);
    constexpr std::string_view kKey = "password=";
    if (pair.starts_with(kKey)) parts.push_back({from + kKey.size(), pair.size() - kKey.size()});
    at = end;
  }
  return parts;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands. `p%40ss` becomes `p@ss`: 4 * 16
    // + 0 is 64, the '@'.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string HidePasswords(std::string_view uri) {
  std::string shown(uri);
  const auto parts = PasswordParts(uri);
  // From the last to the first, so that each part's offset still holds.
  for (auto part = parts.rbegin(); part != parts.rend(); ++part)
    shown.replace(part->at, part->size, kHidden);
  return shown;
}

std::string MaskPasswords(std::string_view uri) {
  std::string masked(uri);
  // Each replacement keeps the length, so the offsets hold from first to last.
  for (const Part& part : PasswordParts(uri)) masked.replace(part.at, part.size, part.size, '*');
  return masked;
}

std::vector<std::string> UriPasswords(std::string_view uri) {
  std::vector<std::string> secrets;
  for (const Part& part : PasswordParts(uri)) {
    if (part.size == 0) continue;
    const std::string_view raw = uri.substr(part.at, part.size);
    secrets.emplace_back(raw);
    // Other text may quote the password in either form, so the decoded one is added where it
    // differs.
    if (const std::string decoded = PercentDecoded(raw); decoded != raw && !decoded.empty())
      secrets.push_back(decoded);
  }
  return secrets;
}

std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    // An empty secret would be found at every position, and the loop below would insert ***
    // without end.
    if (secret.empty()) continue;
    // The search goes on after the inserted ***, so a secret such as `*` is not found again in its
    // own replacement.
    for (size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kHidden.size()))
      text.replace(at, secret.size(), kHidden);
  }
  return text;
}

std::optional<UserBaseLocation> ParseUserBaseUrl(std::string_view text, std::string& why) {
  if (text.size() > kMaxUserBaseUrlLength) {
    why = "longer than " + std::to_string(kMaxUserBaseUrlLength) + " characters";
    return std::nullopt;
  }
  if (text.starts_with(kSqlite)) {
    const std::string_view path = text.substr(kSqlite.size());
    if (path.empty()) {
      why = "sqlite: needs the path of the base's file, e.g. sqlite:/var/lib/lightbar/users.db";
      return std::nullopt;
    }
    return UserBaseLocation{UserBaseLocation::Kind::Sqlite, std::string(path), std::string(path)};
  }
  if (text.starts_with("postgresql://") || text.starts_with("postgres://"))
    return UserBaseLocation{UserBaseLocation::Kind::Postgres, std::string(text),
                            HidePasswords(text)};
  why = "'" + HidePasswords(text) + "' is neither sqlite:PATH nor a postgresql:// URI";
  return std::nullopt;
}

UserBaseLocation DefaultUserBase(const std::string& stateDirectory) {
  const std::string path = (std::filesystem::path(stateDirectory) / "users.db").string();
  return {UserBaseLocation::Kind::Sqlite, path, path};
}

}  // namespace board
