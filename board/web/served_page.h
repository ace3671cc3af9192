// The web port's answers that need no node, as the server sends them: the page (plain, or gzip
// from the tail the build compressed, with a validator, so that a reload costs no download) and
// the refusals of requests that are not the line. Only a WebSocket for the line from a known
// host and origin is left for a node.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/web/request_head.h"
#include "board/web/web_assets.h"
#include "board/web/web_page.h"

namespace board {

struct ServedPage {
  std::string plain;
  std::string gzip;  // the same page, Content-Encoding: gzip
  std::string etag;  // of the plain page, quoted; the gzip one ends in "-gz" inside the quotes
  std::string gzipEtag;
};

// The page for `settings`: its head stored and the build's deflate of its tail after it.
ServedPage ServePage(const WebAssets& assets, const WebPageSettings& settings);

// Who may open the line: the Host names beyond IP literals and localhost, and the origins beyond
// the page's own.
struct WebAccess {
  std::vector<std::string> hosts;
  std::vector<std::string> origins;
};

struct FrontAnswer {
  bool line = false;              // a WebSocket for the line: a node takes the connection
  unsigned status = 0;            // otherwise the answer
  const char* refusal = nullptr;  // why it refuses (the log's reason); none for the page
  std::string head;               // the response's head, through its blank line
  std::string_view body;          // what follows it (the page's, or a static text)
};

// The answer to `request` (Status::Done) or to a head that did not parse (any other status).
FrontAnswer AnswerFront(const RequestHead& request, const ServedPage& page,
                        const WebAccess& access);

// Whether Accept-Encoding takes gzip; whether If-None-Match names `etag` (or "*").
bool AcceptsGzip(std::string_view acceptEncoding);
bool MatchesEtag(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace board
