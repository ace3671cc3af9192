/*
 * Judges a web request by its text alone: the forwarded peer address, the Host and Origin headers,
 * and the window size the page reports. NormalOrigin and HostName bring text to one form, and the
 * checks then compare whole strings, so "board" does not match "board.example". Text that does not
 * parse yields none, false or an empty string.
 */
#include "board/web/web_request.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace board {

namespace {

constexpr size_t kMaxReportBytes = 256;  // a window report is a few dozen bytes
constexpr int kMaxWindow = 1000;

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> ForwardedPeer(std::string_view header) {
  // Only the last entry counts: "x, ::1" gives "[::1]:0". The address is copied to a std::string
  // because inet_pton needs a terminated one.
  const size_t comma = header.rfind(',');
  const std::string address(
      Trimmed(comma == std::string_view::npos ? header : header.substr(comma + 1)));
  unsigned char bytes[16];
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) return address + ":0";
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) return "[" + address + "]:0";
  return std::nullopt;
}

std::optional<std::string> NormalOrigin(std::string_view text) {
  std::string origin = Lower(text);
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  const size_t scheme = origin.find("://");
  if (scheme == std::string::npos || scheme == 0) return std::nullopt;
  const std::string_view name(origin.data() + scheme + 3, origin.size() - scheme - 3);
  if (name.empty()) return std::nullopt;
  for (const char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
          c == '[' || c == ']'))
      return std::nullopt;  // a path, user info or anything else is no origin
  return origin;
}

namespace {

// The host's name without its port; an IPv6 literal without its brackets. Empty when the text
// is no host.
std::string HostName(std::string_view host, bool& literal) {
  literal = false;
  host = Trimmed(host);
  if (host.starts_with('[')) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return {};
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' ||
                          rest.substr(1).find_first_not_of("0123456789") != std::string_view::npos))
      return {};
    const std::string name(host.substr(1, close - 1));
    unsigned char bytes[16];
    // Brackets are for IPv6 only, so a name in brackets gives an empty result.
    literal = inet_pton(AF_INET6, name.c_str(), bytes) == 1;
    return literal ? name : std::string();
  }
  // "Board.:8080" gives "board": the port goes first, then the dot, then the case. An IPv6 address
  // without brackets has a second colon in its supposed port, so it counts as no host.
  const size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return {};
    host = host.substr(0, colon);
  }
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);  // "name." is "name"
  const std::string name = Lower(host);
  unsigned char bytes[4];
  literal = inet_pton(AF_INET, name.c_str(), bytes) == 1;
  return name;
}

}  // namespace

bool HostAllowed(std::string_view host, const std::vector<std::string>& names) {
  bool literal = false;
  const std::string name = HostName(host, literal);
  // Empty text, as from a missing header, is refused here too.
  if (name.empty()) return false;
  if (literal || name == "localhost") return true;
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string OriginHostName(std::string_view origin) {
  const auto normal = NormalOrigin(origin);
  if (!normal) return {};
  bool literal = false;
  return HostName(std::string_view(*normal).substr(normal->find("://") + 3), literal);
}

bool OriginAllowed(std::string_view origin, std::string_view host,
                   const std::vector<std::string>& allowed) {
  const auto normal = NormalOrigin(origin);
  if (!normal) return false;
  if (!host.empty()) {
    const std::string own = Lower(host);
    if (*normal == "http://" + own || *normal == "https://" + own) return true;
  }
  // Entries are normalized here, so their case and closing slashes do not matter; one that is no
  // origin matches nothing.
  for (const std::string& entry : allowed)
    if (const auto listed = NormalOrigin(entry); listed && *listed == *normal) return true;
  return false;
}

std::optional<WindowSize> ParseWindowReport(std::string_view text) {
  if (text.size() > kMaxReportBytes) return std::nullopt;
  // With exceptions off, broken JSON gives a discarded value, which is no object.
  const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
  if (!report.is_object()) return std::nullopt;
  const auto cols = report.find("cols");
  const auto rows = report.find("rows");
  if (cols == report.end() || rows == report.end() || !cols->is_number_integer() ||
      !rows->is_number_integer())
    return std::nullopt;
  // Read as 64 bits and checked before the cast: 4294967376 would otherwise shrink to 80 and pass.
  const int64_t c = cols->get<int64_t>();
  const int64_t r = rows->get<int64_t>();
  if (c < 1 || c > kMaxWindow || r < 1 || r > kMaxWindow) return std::nullopt;
  return WindowSize{static_cast<int>(c), static_cast<int>(r)};
}

}  // namespace board
