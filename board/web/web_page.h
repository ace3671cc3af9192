// The web caller's page: one HTML document with xterm.js, its style sheet and the page's
// script inside, so that a page load is one request on one connection, and the socket the next.
#pragma once

#include <string>
#include <string_view>

#include "board/web/web_assets.h"

namespace board {

struct WebPageSettings {
  int cols = 80;  // the board's screen
  int rows = 25;
  std::string title = "lightbar";
};

// The page for these settings, from `assets`: its head (up to the first of the big parts, with
// the settings' places filled) and its tail (the rest, the same for any settings, which the build
// compresses).
std::string ComposeWebPage(const WebAssets& assets, const WebPageSettings& settings);
std::string WebPageHead(const WebAssets& assets, const WebPageSettings& settings);
std::string WebPageTail(const WebAssets& assets);

struct WebReply {
  unsigned status = 200;
  std::string_view contentType;
  std::string body;  // for HEAD too: its length is the answer's; the transport sends no body
};

// The answer to a request that is not the WebSocket: the page for GET / (and HEAD), 404 for any
// other path, 405 for any other method.
WebReply AnswerPageRequest(std::string_view method, std::string_view target,
                           const std::string& page);

}  // namespace board
