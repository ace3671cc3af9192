// The web port's answers of the server's own: the page compressed at build time and spliced
// with its settings, its validator, and the refusals of every request that is not the line.
#include "board/web/served_page.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "board/web/web_request.h"

namespace {

// gzip's whole stream (header, deflate, CRC and length checked by zlib), or "" when it is not.
std::string Gunzip(const std::string& gzip) {
  z_stream stream = {};
  if (inflateInit2(&stream, 16 + 15) != Z_OK) return {};
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  int status = Z_OK;
  while (status == Z_OK) {
    char chunk[65536];
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole ? out : std::string();
}

board::RequestHead Parse(const std::string& text) {
  return board::ParseRequestHead(text);
}

TEST(ServedPage, TheBuildsGzipIsThePageWithItsSettings) {
  const board::WebAssets& assets = board::EmbeddedWebAssets();
  for (const board::WebPageSettings& settings :
       {board::WebPageSettings{80, 25, "lightbar"}, board::WebPageSettings{132, 60, "a <b> & c"}}) {
    const board::ServedPage page = board::ServePage(assets, settings);
    EXPECT_EQ(page.plain, board::ComposeWebPage(assets, settings));
    EXPECT_EQ(Gunzip(page.gzip), page.plain) << settings.cols;
    // The page goes over the wire at a fraction of its size.
    EXPECT_LT(page.gzip.size() * 3, page.plain.size());
    EXPECT_NE(page.etag, page.gzipEtag);
  }
  // Another screen is another page, and another validator.
  EXPECT_NE(board::ServePage(assets, {80, 25, "lightbar"}).etag,
            board::ServePage(assets, {132, 60, "lightbar"}).etag);
}

TEST(ServedPage, AnswersWithoutANode) {
  const board::ServedPage page = board::ServePage(board::EmbeddedWebAssets(), {});
  const board::WebAccess access{{"bbs.example.org"}, {"https://proxy.example.org"}};
  const std::string ws =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  struct Case {
    const char* name;
    std::string request;
    bool line;
    unsigned status;
    const char* refusal;
    const char* inHead;  // a line the answer's head holds
    size_t body;         // 0: none; 1: the plain page; 2: the gzip page; 3: a short text
  } cases[] = {
      {"the page", "GET / HTTP/1.1\r\nHost: 127.0.0.1:8023\r\n\r\n", false, 200, nullptr,
       "Cache-Control: no-cache\r\n", 1},
      {"the page compressed",
       "GET / HTTP/1.1\r\nHost: localhost\r\nAccept-Encoding: gzip, br\r\n\r\n", false, 200,
       nullptr, "Content-Encoding: gzip\r\n", 2},
      {"gzip refused with q=0",
       "GET / HTTP/1.1\r\nHost: [::1]:80\r\nAccept-Encoding: gzip;q=0\r\n\r\n", false, 200, nullptr,
       "Vary: Accept-Encoding\r\n", 1},
      {"a reload with the validator",
       "GET / HTTP/1.1\r\nHost: bbs.example.org\r\nAccept-Encoding: gzip\r\nIf-None-Match: " +
           page.gzipEtag + "\r\n\r\n",
       false, 304, nullptr, "ETag: ", 0},
      {"a stale validator",
       "GET / HTTP/1.1\r\nHost: bbs.example.org\r\nIf-None-Match: \"0-0\"\r\n\r\n", false, 200,
       nullptr, "ETag: ", 1},
      {"HEAD", "HEAD /index.html HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n", false, 200, nullptr,
       "Content-Length: ", 0},
      {"another path", "GET /etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false, 404,
       "not-found", "Content-Type: text/plain", 3},
      {"another method", "DELETE / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false, 405, "method",
       "Connection: close\r\n", 3},
      {"the socket's path without an upgrade", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false,
       426, "not-websocket", "Connection: close\r\n", 3},
      {"the line from the page's own origin",
       "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:8023\r\nOrigin: http://127.0.0.1:8023\r\n" + ws +
           "\r\n",
       true, 0, nullptr, "", 0},
      {"the line behind the sysop's proxy",
       "GET /ws HTTP/1.1\r\nHost: bbs.example.org\r\nOrigin: https://proxy.example.org\r\n" + ws +
           "\r\n",
       true, 0, nullptr, "", 0},
      {"a rebound name with its own origin",
       "GET /ws HTTP/1.1\r\nHost: evil.example:8023\r\nOrigin: http://evil.example:8023\r\n" + ws +
           "\r\n",
       false, 403, "host", "Connection: close\r\n", 3},
      {"the page under a rebound name", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", false, 403,
       "host", "Connection: close\r\n", 3},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", false, 403, "host", "Connection: close\r\n", 3},
      {"a foreign origin",
       "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n" + ws + "\r\n",
       false, 403, "origin", "Connection: close\r\n", 3},
      {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\r\n\r\n", false, 400, "bad-request", "", 3},
      {"a body", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", false, 413,
       "body", "", 3},
      {"an empty body in chunks, whole",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false,
       413, "body", "", 3},
      {"a head over the cap", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", false,
       431, "too-large", "", 3},
  };
  for (const Case& c : cases) {
    const board::FrontAnswer answer = board::AnswerFront(Parse(c.request), page, access);
    EXPECT_EQ(answer.line, c.line) << "case " << c.name;
    if (c.line) continue;
    EXPECT_EQ(answer.status, c.status) << "case " << c.name;
    EXPECT_EQ(answer.refusal ? std::string(answer.refusal) : "", c.refusal ? c.refusal : "")
        << "case " << c.name;
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
        << "case " << c.name << "\n"
        << answer.head;
    EXPECT_NE(answer.head.find(c.inHead), std::string::npos) << "case " << c.name << "\n"
                                                             << answer.head;
    EXPECT_TRUE(answer.head.ends_with("\r\n\r\n")) << "case " << c.name;
    switch (c.body) {
      case 0:
        EXPECT_TRUE(answer.body.empty()) << "case " << c.name;
        break;
      case 1:
        EXPECT_EQ(answer.body, page.plain) << "case " << c.name;
        break;
      case 2:
        EXPECT_EQ(answer.body, page.gzip) << "case " << c.name;
        break;
      default:
        EXPECT_FALSE(answer.body.empty()) << "case " << c.name;
        EXPECT_LT(answer.body.size(), 100u) << "case " << c.name;
    }
    if (!answer.body.empty()) {
      EXPECT_NE(answer.head.find("Content-Length: " + std::to_string(answer.body.size()) + "\r\n"),
                std::string::npos)
          << "case " << c.name;
    }
  }
}

TEST(WebHost, OnlyNamesTheBoardKnows) {
  const std::vector<std::string> names = {"bbs.example.org"};
  struct Case {
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.1:8023", true},
      {"[::1]:8023", true},
      {"[2001:db8::1]", true},
      {"localhost:80", true},
      {"LOCALHOST", true},
      {"bbs.example.org", true},
      {"BBS.Example.Org:443", true},
      {"bbs.example.org.", true},
      {"evil.example", false},
      {"evil.example:8023", false},
      {"", false},
      {"bbs.example.org.evil.example", false},
      {"127.0.0.1.evil.example", false},
      {"[evil.example]:80", false},
      {"127.0.0.1:80x", false},
      {"localhost.evil.example", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::HostAllowed(c.host, names), c.allowed) << "case " << c.host;
  EXPECT_EQ(board::OriginHostName("https://BBS.example.org:8443/"), "bbs.example.org");
  EXPECT_EQ(board::OriginHostName("not an origin"), "");
}

}  // namespace
