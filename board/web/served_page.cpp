/*
 * Builds the board's page once in two forms, plain and gzip, and decides how a parsed request is
 * answered. The gzip form is assembled by hand around a tail deflated at build time, so that the
 * server compresses nothing. A request passes the parser's verdict, the host check, the WebSocket
 * path, the method and the path, in that order, and the first that fails gives the refusal. What
 * is left gets the page in the form the client accepts, or a 304 when its copy is current.
 */
#include "board/web/served_page.h"

#include <zlib.h>

#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdio>

#include "board/web/web_request.h"

namespace board {

namespace {

namespace http = boost::beast::http;

// Appends the low `bytes` bytes of `value`, lowest first, as gzip and deflate store their lengths:
// 0x1234 in two bytes is 34 12.
void Little(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t Crc(uint32_t crc, std::string_view text) {
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `each` with every comma-separated entry of a header's value, trimmed.
template <typename Each>
void ForEachEntry(std::string_view value, Each each) {
  // An empty value gives no entry, and a comma at the very end adds none. Quotes are not looked
  // at, which does for this page's own tags, as they hold no comma.
  while (!value.empty()) {
    const size_t comma = value.find(',');
    each(Trimmed(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

// Empty when the request has no such header. The view points into `request` and must not outlive
// it.
std::string_view Header(const HttpRequest& request, http::field field) {
  const auto value = request[field];
  return {value.data(), value.size()};
}

const char* Reason(unsigned status) {
  switch (status) {
    case 200:
      return "OK";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 426:
      return "Upgrade Required";
    case 431:
      return "Request Header Fields Too Large";
  }
  return "Error";
}

// `extra` goes in between other header lines, so it is either empty or whole lines, each with its
// own "\r\n". The blank line that ends the head is added here.
std::string ResponseHead(unsigned status, std::string_view type, size_t length,
                         std::string_view extra) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  head += "Server: lightbar\r\n";
  if (!type.empty()) head += "Content-Type: " + std::string(type) + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += extra;
  head += "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nConnection: close\r\n\r\n";
  return head;
}

FrontAnswer Refuse(unsigned status, const char* reason, std::string_view text, bool head) {
  FrontAnswer answer;
  answer.status = status;
  answer.refusal = reason;
  answer.head =
      ResponseHead(status, "text/plain; charset=utf-8", text.size(), "Cache-Control: no-store\r\n");
  // The answer to HEAD still announces the length that the body would have had.
  if (!head) answer.body = text;
  return answer;
}

}  // namespace

// `assets.pageTailDeflate` must be the raw deflate of exactly what WebPageTail(assets) returns.
// The checksum below is taken over the plain page, so a tail packed from other assets would make
// clients reject the gzip form.
ServedPage ServePage(const WebAssets& assets, const WebPageSettings& settings) {
  const std::string head = WebPageHead(assets, settings);
  ServedPage page;
  page.plain = head + WebPageTail(assets);
  // gzip: its header, the head in stored blocks (none final), the build's deflate of the tail
  // (which ends in the final block), the CRC and the length of the whole.
  page.gzip = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  // A stored block's length has 16 bits, so a head of 70000 bytes becomes blocks of 65535 and
  // 4465.
  for (size_t at = 0; at < head.size(); at += 0xFFFF) {
    const size_t n = std::min<size_t>(0xFFFF, head.size() - at);
    // Zero bits say "not final" and "stored", and the rest of the byte is padding. Stored data
    // ends on a byte boundary, so the tail's deflate can simply follow.
    page.gzip += '\0';
    Little(page.gzip, static_cast<uint32_t>(n), 2);
    // The length's complement, which the format demands: 5 is followed by 0xFFFA.
    Little(page.gzip, static_cast<uint32_t>(~n & 0xFFFF), 2);
    page.gzip.append(head, at, n);
  }
  page.gzip += assets.pageTailDeflate;
  const uint32_t crc = Crc(0, page.plain);
  Little(page.gzip, crc, 4);
  // gzip keeps the uncompressed length here, not that of the compressed bytes.
  Little(page.gzip, static_cast<uint32_t>(page.plain.size()), 4);
  char tag[48];
  std::snprintf(tag, sizeof tag, "%08x-%zx", crc, page.plain.size());
  page.etag = std::string("\"") + tag + "\"";
  // The two forms differ in their bytes, so they need different tags; otherwise a cached copy of
  // one could be confirmed as the other.
  page.gzipEtag = std::string("\"") + tag + "-gz\"";
  return page;
}

bool AcceptsGzip(std::string_view acceptEncoding) {
  bool gzip = false;
  ForEachEntry(acceptEncoding, [&gzip](std::string_view entry) {
    const size_t semicolon = entry.find(';');
    const std::string_view coding = Trimmed(entry.substr(0, semicolon));
    if (coding != "gzip" && coding != "x-gzip" && coding != "*") return;
    std::string_view quality =
        semicolon == std::string_view::npos ? "" : Trimmed(entry.substr(semicolon + 1));
    // "q=0" (with any zeros after a point) refuses the coding.
    const bool refused = quality.starts_with("q=0") &&
                         quality.substr(3).find_first_not_of(".0") == std::string_view::npos;
    // `q=0.000` leaves ".000" after the prefix and refuses; `q=0.5` leaves a 5 and accepts. An
    // entry without a quality accepts too.
    if (!refused) gzip = true;
  });
  return gzip;
}

bool MatchesEtag(std::string_view ifNoneMatch, std::string_view etag) {
  bool match = false;
  ForEachEntry(ifNoneMatch, [&](std::string_view entry) {
    // If-None-Match compares weakly, so a tag that a cache on the way has marked weak still
    // matches.
    if (entry.starts_with("W/")) entry.remove_prefix(2);
    if (entry == "*" || entry == etag) match = true;
  });
  return match;
}

FrontAnswer AnswerFront(const RequestHead& request, const ServedPage& page,
                        const WebAccess& access) {
  // NeedMore falls to the default, so a request cut short is answered 400. The parser fills in the
  // request only when Done, so the refusals here cannot know of a HEAD and send their text.
  switch (request.status) {
    case RequestHead::Status::Done:
      break;
    case RequestHead::Status::TooLarge:
      return Refuse(431, "too-large", "request header too large\n", false);
    case RequestHead::Status::HasBody:
      return Refuse(413, "body", "a request body is not taken here\n", false);
    default:
      return Refuse(400, "bad-request", "bad request\n", false);
  }
  const HttpRequest& http = request.request;
  const std::string_view method(http.method_string().data(), http.method_string().size());
  const bool head = method == "HEAD";
  std::string_view target(http.target().data(), http.target().size());
  // The query plays no part in the choice: `/ws?x=1` is `/ws`.
  target = target.substr(0, std::min(target.find('?'), target.size()));
  if (!HostAllowed(Header(http, http::field::host), access.hosts))
    return Refuse(403, "host", "this board is not known by that name\n", head);
  if (target == "/ws") {
    if (!boost::beast::websocket::is_upgrade(http))
      return Refuse(426, "not-websocket", "a WebSocket is expected here\n", head);
    // Browsers let a page of any origin open a WebSocket, so the server has to look at Origin
    // itself. is_upgrade takes nothing but GET, hence the plain `false` for a HEAD.
    if (!OriginAllowed(Header(http, http::field::origin), Header(http, http::field::host),
                       access.origins))
      return Refuse(403, "origin", "this page's origin may not open the board\n", false);
    FrontAnswer line;
    line.line = true;
    return line;
  }
  // Comes before the path check, so a POST to an unknown path gets 405 and not 404.
  if (method != "GET" && !head) return Refuse(405, "method", "Only GET is served here.\n", false);
  if (target != "/" && target != "/index.html")
    return Refuse(404, "not-found", "Not found.\n", head);
  const bool gzip = AcceptsGzip(Header(http, http::field::accept_encoding));
  // Tag and body are picked together: a 304 must name the form that a 200 would have sent.
  const std::string& etag = gzip ? page.gzipEtag : page.etag;
  const std::string& body = gzip ? page.gzip : page.plain;
  // Every load asks again (no-cache), and the validator makes the answer a few hundred bytes.
  std::string extra = "Cache-Control: no-cache\r\nETag: " + etag + "\r\nVary: Accept-Encoding\r\n";
  if (gzip) extra += "Content-Encoding: gzip\r\n";
  FrontAnswer answer;
  // Written out by hand because ResponseHead would add a Content-Length, and a 304 has no body.
  if (MatchesEtag(Header(http, http::field::if_none_match), etag)) {
    answer.status = 304;
    answer.head =
        "HTTP/1.1 304 Not Modified\r\nServer: lightbar\r\nCache-Control: no-cache\r\n"
        "ETag: " +
        etag + "\r\nVary: Accept-Encoding\r\nConnection: close\r\n\r\n";
    return answer;
  }
  answer.status = 200;
  answer.head = ResponseHead(200, "text/html; charset=utf-8", body.size(), extra);
  if (!head) answer.body = body;
  return answer;
}

}  // namespace board
