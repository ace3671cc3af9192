// The HTTP request head parser and the web port's answers, which run in the server process on
// every browser's first bytes: no input crashes them, a head taken is decided by its own bytes
// (the same result from exactly those bytes, "more to come" from every shorter start), and every
// answer but the line's is a whole response of the stated length.
//
// Input: the connection's first bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "board/web/request_head.h"
#include "board/web/served_page.h"
#include "board/web/web_request.h"
#include "fuzz/support/check.h"

namespace {

using Status = board::RequestHead::Status;

const board::ServedPage& Page() {
  static const board::ServedPage page = {"<!doctype html>page", "gzip", "\"1-1\"", "\"1-1-gz\""};
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const board::RequestHead head = board::ParseRequestHead(bytes);
  if (head.status == Status::NeedMore)
    FUZZ_CHECK(size <= board::kMaxRequestHeadBytes, "more wanted after %zu bytes", size);
  if (head.status == Status::Done) {
    FUZZ_CHECK(head.length > 0 && head.length <= size && head.length <= board::kMaxRequestHeadBytes,
               "a head of %zu bytes in %zu", head.length, size);
    const board::RequestHead alone = board::ParseRequestHead(bytes.substr(0, head.length));
    FUZZ_CHECK(alone.status == Status::Done && alone.length == head.length,
               "the head's own %zu bytes read otherwise", head.length);
    // A handful of cuts, so that a long head costs no more than a short one.
    for (size_t step = 0; step < 8; ++step) {
      const size_t cut = head.length * step / 8;
      const Status part = board::ParseRequestHead(bytes.substr(0, cut)).status;
      FUZZ_CHECK(part == Status::NeedMore, "the head's first %zu of %zu bytes: status %d", cut,
                 head.length, static_cast<int>(part));
    }
    (void)board::ForwardedPeer(board::LastHeader(head.request, "X-Forwarded-For"));
  }
  const board::WebAccess access{{"bbs.example.org"}, {"https://bbs.example.org"}};
  const board::FrontAnswer answer = board::AnswerFront(head, Page(), access);
  if (answer.line) {
    FUZZ_CHECK(head.status == Status::Done, "the line for a head that did not parse");
    return 0;
  }
  FUZZ_CHECK(answer.head.starts_with("HTTP/1.1 ") && answer.head.ends_with("\r\n\r\n"),
             "an answer that is no response head");
  FUZZ_CHECK(answer.head.find("\r\n\r\n") == answer.head.size() - 4,
             "an answer's head with a blank line inside");
  if (!answer.body.empty())
    FUZZ_CHECK(answer.head.find("Content-Length: " + std::to_string(answer.body.size()) + "\r\n") !=
                   std::string::npos,
               "a body of %zu bytes without its length", answer.body.size());
  return 0;
}
