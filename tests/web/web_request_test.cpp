/*
 * Checks the functions behind the web port directly, without opening a socket: the origin rule,
 * the parsing of a request's head, the forwarded address, the window report and the composed page.
 * The tests are mostly tables of cases that name the failing input in the message, so a new rule
 * usually means a new row. The page test composes one page and hands that same string to the
 * request answers, so their bodies can be compared with it.
 */
#include "board/web/web_request.h"

#include <gtest/gtest.h>

#include "board/web/request_head.h"
#include "board/web/web_assets.h"
#include "board/web/web_page.h"

namespace {

// An origin passes by matching the Host header or an entry of the list, and the two are compared
// differently. Against the host the scheme does not count, since a request reveals only a host and
// port, and letter case is ignored. Against the list the scheme does count: an entry for https
// does not admit the same name over http. A closing slash on a list entry is ignored, but a path
// on the origin itself refuses it.
TEST(WebOrigin, OwnHostOrListedOnly) {
  struct Case {
    const char* origin;
    const char* host;
    std::vector<std::string> allowed;
    bool ok;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", {}, true},
      {"https://BBS.example.org", "bbs.example.org", {}, true},  // behind a TLS proxy
      {"http://127.0.0.1:8081", "127.0.0.1:8080", {}, false},    // another port is another site
      {"http://evil.example", "127.0.0.1:8080", {}, false},
      {"http://evil.example", "127.0.0.1:8080", {"https://evil.example"}, false},  // scheme
      {"https://bbs.example.org", "10.0.0.5:8080", {"https://bbs.example.org/"}, true},
      {"", "127.0.0.1:8080", {}, false},      // no Origin: not a browser's page
      {"null", "127.0.0.1:8080", {}, false},  // a sandboxed or file page
      {"http://127.0.0.1:8080/path", "127.0.0.1:8080", {}, false},
      {"http://user@127.0.0.1:8080", "127.0.0.1:8080", {}, false},
      {"http://127.0.0.1:8080", "", {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::OriginAllowed(c.origin, c.host, c.allowed), c.ok)
        << "case " << c.origin << " host " << c.host;
}

// What the server and the web transport read of a request's head: whether it is whole, a
// header's value, and the caller's address that a trusted proxy forwards.
TEST(WebRequestHead, EndHeadersAndTheForwardedAddress) {
  using Status = board::RequestHead::Status;
  struct HeadCase {
    const char* name;
    std::string bytes;
    Status status;
    // Checked for Done alone, and counts up to the end of the blank line: the request line has 14
    // characters and two CR LF pairs add 4, which gives 18, so the body's bytes stay outside.
    size_t length;
  };
  // The padding by itself is as long as the cap, so the request line is enough to push the head
  // past it. The unended one must give TooLarge as well, or a client that never ends its head
  // would be answered NeedMore for ever.
  const HeadCase heads[] = {
      {"head to come", "GET / HTTP/1.1\r\nHost: a\r\n", Status::NeedMore, 0},
      {"bytes after the head", "GET / HTTP/1.1\r\n\r\nbody", Status::Done, 18},
      {"a body", "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", Status::HasBody, 0},
      {"a body in chunks", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Status::HasBody,
       0},
      {"not HTTP", "Host: x /ws HTTP/1.1\r\n\r\n", Status::Bad, 0},  // no request line
      {"a head past the cap",
       "GET / HTTP/1.1\r\nX-Pad: " + std::string(board::kMaxRequestHeadBytes, 'x') + "\r\n\r\n",
       Status::TooLarge, 0},
      {"an unended head past the cap",
       "GET / HTTP/1.1\r\nX-Pad: " + std::string(board::kMaxRequestHeadBytes, 'x'),
       Status::TooLarge, 0},
  };
  for (const HeadCase& c : heads) {
    const board::RequestHead head = board::ParseRequestHead(c.bytes);
    EXPECT_EQ(head.status, c.status) << "case " << c.name;
    if (c.status == Status::Done) {
      EXPECT_EQ(head.length, c.length) << "case " << c.name;
    }
  }

  // The odd letter case shows that names match without regard to case, and the extra spaces that a
  // value is trimmed at its ends but not inside. X-Forwarded-Foo comes later and shares a prefix,
  // so matching by prefix would return the wrong value.
  const board::RequestHead head = board::ParseRequestHead(
      "GET /ws HTTP/1.1\r\nHost: bbs\r\nx-forwarded-FOR:  10.0.0.1, 203.0.113.9 \r\n"
      "X-Forwarded-Foo: 1.2.3.4\r\n\r\n");
  ASSERT_EQ(head.status, Status::Done);
  EXPECT_EQ(board::LastHeader(head.request, "X-Forwarded-For"), "10.0.0.1, 203.0.113.9");
  EXPECT_EQ(board::LastHeader(head.request, "host"), "bbs");
  EXPECT_EQ(board::LastHeader(head.request, "Origin"), "");
  // Of two lines, the last is the proxy's; the first is the client's own words.
  const board::RequestHead twice = board::ParseRequestHead(
      "GET / HTTP/1.1\r\nX-Forwarded-For: 10.9.9.9\r\n"
      "X-Forwarded-For: 203.0.113.9\r\n\r\n");
  ASSERT_EQ(twice.status, Status::Done);
  EXPECT_EQ(board::LastHeader(twice.request, "X-Forwarded-For"), "203.0.113.9");

  struct Case {
    const char* header;
    std::optional<std::string> peer;
  };
  // Only the text after the last comma is read. If that is no numeric address the result is empty,
  // with no falling back to an earlier entry, which the client could have written. The header
  // names no port, so 0 stands in, and IPv6 gets brackets to keep its colons apart from the
  // port's.
  const Case cases[] = {
      {"203.0.113.9", "203.0.113.9:0"},
      {"10.0.0.1, 2001:db8::7", "[2001:db8::7]:0"},  // the proxy's own entry is the last
      {"203.0.113.9, evil.example", std::nullopt},
      {"203.0.113.9; rm -rf", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(board::ForwardedPeer(c.header), c.peer) << c.header;
}

TEST(WebWindowReport, OnlyAPlausibleSize) {
  struct Case {
    const char* text;
    std::optional<board::WindowSize> size;
  };
  // Key order and unknown keys do not matter, but both sizes must be whole JSON numbers within
  // range; a quoted 80 or 80.5 is refused, not converted.
  const Case cases[] = {
      {R"({"cols":80,"rows":25})", board::WindowSize{80, 25}},
      {R"({"rows":30,"cols":132,"x":1})", board::WindowSize{132, 30}},
      {R"({"cols":0,"rows":25})", std::nullopt},
      {R"({"cols":80,"rows":100000})", std::nullopt},
      {R"({"cols":"80","rows":25})", std::nullopt},
      {R"({"cols":80.5,"rows":25})", std::nullopt},
      {R"([80,25])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::ParseWindowReport(c.text), c.size) << "case " << c.text;
  // This is well-formed JSON with a plausible size, so its length is the one thing that can refuse
  // it.
  EXPECT_EQ(
      board::ParseWindowReport(R"({"cols":80,"rows":25,"pad":")" + std::string(300, 'x') + "\"}"),
      std::nullopt)
      << "over the cap";
}

TEST(WebPage, OnePageWithEverythingInside) {
  board::WebPageSettings settings;
  settings.cols = 100;
  settings.rows = 30;
  settings.title = "<My> BBS";
  const std::string page = board::ComposeWebPage(board::EmbeddedWebAssets(), settings);
  EXPECT_NE(page.find(R"(<meta name="lightbar-screen" content="100x30">)"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;My&gt; BBS</title>"), std::string::npos);
  EXPECT_NE(page.find("window.lightbarTerminal = term"), std::string::npos);
  EXPECT_NE(page.find(board::EmbeddedWebAssets().xtermJs.substr(0, 200)), std::string::npos);
  EXPECT_NE(page.find(".xterm"), std::string::npos) << "xterm's style sheet";
  // A placeholder still in the page would mean that its asset was never filled in.
  EXPECT_EQ(page.find("@XTERM_JS@"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  // A script that holds a closing tag, in any case, cannot end its element early.
  board::WebAssets closing = board::EmbeddedWebAssets();
  // The last form has no closing bracket, so the escape cannot depend on finding a whole tag. In a
  // JavaScript string a backslash before the slash changes nothing, so the script keeps its
  // meaning.
  closing.xtermJs = "let a = '</script>', b = '</SCRIPT >', c = '</Script';";
  const std::string inlined = board::ComposeWebPage(closing, settings);
  EXPECT_NE(inlined.find("'<\\/script>', b = '<\\/SCRIPT >', c = '<\\/Script'"), std::string::npos);

  struct Case {
    const char* method;
    const char* target;
    unsigned status;
    bool body;
  };
  const Case cases[] = {
      {"GET", "/", 200, true},           {"GET", "/?x=1", 200, true}, {"HEAD", "/", 200, true},
      {"GET", "/etc/passwd", 404, true}, {"GET", "/../", 404, true},  {"POST", "/", 405, true},
  };
  for (const Case& c : cases) {
    const board::WebReply reply = board::AnswerPageRequest(c.method, c.target, page);
    EXPECT_EQ(reply.status, c.status) << "case " << c.method << " " << c.target;
    // Compares two truths: the body is the page exactly when the status is 200 and the row expects
    // a body. Rows with 404 or 405 therefore require a body other than the page, whatever their
    // last column says.
    EXPECT_EQ(reply.body == page, c.status == 200 && c.body)
        << "case " << c.method << " " << c.target;
  }
}

}  // namespace
