// An HTTP request's head, read one way wherever one is read: by the server for a forwarded
// caller's address and by the web transport for the page or the socket. Boost.Beast parses it,
// with a cap on the head's size and no body.
#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <cstddef>
#include <string_view>

namespace board {

// The cap on a request's head, through its blank line.
inline constexpr size_t kMaxRequestHeadBytes = 8 * 1024;

using HttpRequest = boost::beast::http::request<boost::beast::http::empty_body>;

struct RequestHead {
  enum class Status {
    NeedMore,  // the head is still to come
    Done,      // a whole request, without a body
    TooLarge,  // the head is longer than kMaxRequestHeadBytes
    HasBody,   // a request with a body: none is taken here
    Bad,       // not an HTTP request
  };
  Status status = Status::NeedMore;
  size_t length = 0;  // once Done: the bytes the request took
  HttpRequest request;
};

// Parses the request at the start of `bytes` (all received so far).
RequestHead ParseRequestHead(std::string_view bytes);

// The value of the header `name` (in any case), without surrounding blanks; empty when the
// request has none. Of a header given on several lines, the last line's: a proxy adds its own
// line after those the client wrote.
std::string_view LastHeader(const HttpRequest& request, std::string_view name);

}  // namespace board
