#include "board/web/request_head.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstdint>

namespace board {

namespace http = boost::beast::http;

RequestHead ParseRequestHead(std::string_view bytes) {
  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(kMaxRequestHeadBytes));
  parser.body_limit(0);  // the page and the socket are asked for with GET, without a body
  parser.eager(true);
  RequestHead head;
  size_t used = 0;
  while (!parser.is_done()) {
    boost::beast::error_code error;
    const size_t n =
        parser.put(boost::asio::const_buffer(bytes.data() + used, bytes.size() - used), error);
    used += n;
    // A body announced by chunks is refused however much of it has come, so that the answer
    // never depends on how the network cut the request.
    if (parser.is_header_done() && parser.chunked()) {
      head.status = RequestHead::Status::HasBody;
      return head;
    }
    if ((error == http::error::need_more || (!error && n == 0)) && parser.is_header_done()) {
      // A body announced by chunks: the head is whole, and no body is taken.
      head.status = RequestHead::Status::HasBody;
      return head;
    }
    if (error == http::error::need_more || (!error && n == 0)) {
      // Past the cap nothing more is waited for, header or not.
      head.status = bytes.size() > kMaxRequestHeadBytes ? RequestHead::Status::TooLarge
                                                        : RequestHead::Status::NeedMore;
      return head;
    }
    if (error == http::error::header_limit) {
      head.status = RequestHead::Status::TooLarge;
      return head;
    }
    if (error == http::error::body_limit) {
      head.status = RequestHead::Status::HasBody;
      return head;
    }
    if (error) {
      head.status = RequestHead::Status::Bad;
      return head;
    }
  }
  head.status = RequestHead::Status::Done;
  head.length = used;
  head.request = parser.release();
  return head;
}

std::string_view LastHeader(const HttpRequest& request, std::string_view name) {
  std::string_view value;
  for (const auto& field : request)
    if (boost::beast::iequals(field.name_string(),
                              boost::beast::string_view(name.data(), name.size())))
      value = std::string_view(field.value().data(), field.value().size());
  return value;
}

}  // namespace board
