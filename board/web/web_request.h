// What the web side decides from a request's own words, apart from any connection: whether a
// WebSocket's Origin may open the line, and the page's window report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/caller_line/transport.h"

namespace board {

// True when `origin` (the Origin header) is the page's own host (`host`, the Host header, as
// http:// or https://) or one of `allowed` (whole origins: "https://bbs.example.org"). A
// missing origin is refused: a browser always sends one.
bool OriginAllowed(std::string_view origin, std::string_view host,
                   const std::vector<std::string>& allowed);

// True when `host` (the Host header, with or without a port) names this board as it knows
// itself: an IP literal, localhost, or one of `names` (lower case, without port). Any other
// name may be an attacker's that resolves to this board (DNS rebinding), and is refused.
bool HostAllowed(std::string_view host, const std::vector<std::string>& names);

// The host name of an origin ("https://bbs.example.org:8443" → "bbs.example.org"); empty when
// it has none.
std::string OriginHostName(std::string_view origin);

// An origin as the allow list keeps it ("scheme://host[:port]", lower case, no path); none when
// `text` is not one.
std::optional<std::string> NormalOrigin(std::string_view text);

// The last address of an X-Forwarded-For list, as "ADDRESS:0"; none unless it is a numeric
// address (the list is the client's words up to the proxy's own last entry).
std::optional<std::string> ForwardedPeer(std::string_view header);

// The page's window report, a text frame `{"cols":C,"rows":R}`; none for anything else.
std::optional<WindowSize> ParseWindowReport(std::string_view text);

}  // namespace board
