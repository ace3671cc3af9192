/*
 * Serves one browser connection: it reads one HTTP request and either answers it and closes, or
 * upgrades it to a WebSocket that carries bytes both ways. Line holds the socket, an io_context
 * and the queues; its handlers run only inside calls on this object, so nothing moves between
 * calls and one thread at a time must use it. Call start first: the line is open only if it
 * returns Socket. Binary messages gather in `in` until read takes them; write fills `out`, and
 * flush sends it. Once `closed` is set, no new message is read or sent.
 */
#include "board/web/web_transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>

#include "board/web/request_head.h"
#include "board/web/web_request.h"

namespace board {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Steady = std::chrono::steady_clock;

static_assert(WebTransport::kMaxHeaderBytes == kMaxRequestHeadBytes);

constexpr auto kReplySeconds = std::chrono::seconds(10);  // to send an HTTP answer

std::string_view Path(std::string_view target) {
  return target.substr(0, std::min(target.find('?'), target.size()));
}

}  // namespace

struct WebTransport::Line {
  Line(int socket, WebSettings webSettings) : settings(std::move(webSettings)), ws(io) {
    sockaddr_storage address = {};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    beast::error_code error;
    // The stream takes the descriptor over here and must be told its family, which getsockname
    // gave. On failure it does not own it, so the descriptor is closed by hand and start then
    // answers Gone.
    stream().socket().assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), socket, error);
    if (error) {
      ::close(socket);
      closed = true;
    }
  }

  beast::tcp_stream& stream() { return beast::get_lowest_layer(ws); }

  // Runs the handlers until `done` or `timeoutMs` (-1: without limit) has passed.
  template <class Done>
  void run(int64_t timeoutMs, Done done) {
    const auto deadline =
        Steady::now() + std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0));
    while (!done()) {
      // An io_context that ran out of work stays stopped and would run nothing more until
      // restarted.
      if (io.stopped()) io.restart();
      if (timeoutMs < 0) {
        if (io.run_one() == 0) break;
        continue;
      }
      const auto left = deadline - Steady::now();
      if (left <= Steady::duration::zero()) {
        // With no time left, handlers that are ready still run, so a zero timeout collects what
        // has already come without waiting.
        io.poll();
        break;
      }
      if (io.run_one_for(left) == 0 && io.stopped()) break;  // nothing left to wait for
    }
  }

  void reply(http::status status, std::string_view contentType, std::string body, bool head) {
    http::response<http::string_body> response{status, 11};
    response.set(http::field::server, "lightbar");
    response.set(http::field::content_type,
                 beast::string_view(contentType.data(), contentType.size()));
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.keep_alive(false);
    // Taken before the move empties `body`; a HEAD answer states the length of the page it leaves
    // out.
    const size_t length = body.size();
    response.body() = std::move(body);
    response.prepare_payload();
    if (head) response.content_length(length);
    http::response_serializer<http::string_body> serializer(response);
    if (head) serializer.split(true);
    bool done = false;
    stream().expires_after(kReplySeconds);
    if (head)
      http::async_write_header(stream(), serializer,
                               [&](beast::error_code, size_t) { done = true; });
    else
      http::async_write(stream(), serializer, [&](beast::error_code, size_t) { done = true; });
    // No limit is needed here, as the expiry set above completes the write; the handler refers to
    // `done`, so it must run before this returns.
    run(-1, [&] { return done; });
    beast::error_code ignored;
    stream().socket().shutdown(tcp::socket::shutdown_send, ignored);
    closed = true;
  }

  Start refuse(http::status status, const std::string& why) {
    reply(status, "text/plain; charset=utf-8", why + "\n", false);
    return Start::Refused;
  }

  Start start(int64_t timeoutMs) {
    if (closed) return Start::Gone;
    beast::error_code error;
    bool done = false;
    // Set once before the loop, so `timeoutMs` covers the whole head, however many pieces it comes
    // in.
    stream().expires_after(std::chrono::milliseconds(timeoutMs));
    RequestHead head;
    while (head.status == RequestHead::Status::NeedMore) {
      // Never more than one byte past the cap: the parser says then that the head is too large.
      const size_t room = kMaxRequestHeadBytes + 1 - std::min(buffer.size(), kMaxRequestHeadBytes);
      done = false;
      // With the cap of 8192 bytes, an empty buffer leaves room for 8193 and one holding 8000 for
      // 193.
      stream().async_read_some(buffer.prepare(room), [&](beast::error_code e, size_t n) {
        error = e;
        buffer.commit(n);
        done = true;
      });
      run(-1, [&] { return done; });
      // A client that left or was too slow gets no answer; any other read error is answered with
      // 400.
      if (error == beast::error::timeout || error == http::error::end_of_stream ||
          error == asio::error::eof || error == asio::error::connection_reset) {
        closed = true;
        return Start::Gone;
      }
      if (error) return refuse(http::status::bad_request, "bad request");
      const auto received = buffer.cdata();
      head = ParseRequestHead(
          std::string_view(static_cast<const char*>(received.data()), received.size()));
    }
    if (head.status == RequestHead::Status::TooLarge)
      return refuse(http::status::request_header_fields_too_large, "request header too large");
    if (head.status == RequestHead::Status::HasBody)
      return refuse(http::status::payload_too_large, "a request body is not taken here");
    if (head.status != RequestHead::Status::Done)
      return refuse(http::status::bad_request, "bad request");
    buffer.consume(head.length);
    const HttpRequest& request = head.request;
    const std::string_view target(request.target().data(), request.target().size());
    if (Path(target) != "/ws") {
      const std::string_view method(request.method_string().data(), request.method_string().size());
      if (page.empty()) page = ComposeWebPage(EmbeddedWebAssets(), settings.page);
      WebReply answer = AnswerPageRequest(method, target, page);
      reply(static_cast<http::status>(answer.status), answer.contentType, std::move(answer.body),
            method == "HEAD");
      return Start::Page;
    }
    if (!websocket::is_upgrade(request))
      return refuse(http::status::upgrade_required, "a WebSocket is expected here");
    const std::string_view origin(request[http::field::origin].data(),
                                  request[http::field::origin].size());
    const std::string_view host(request[http::field::host].data(),
                                request[http::field::host].size());
    // The Host needs its own check, because OriginAllowed takes an origin that equals the Host
    // header: a foreign name in both would pass there.
    if (!HostAllowed(host, settings.hosts))
      return refuse(http::status::forbidden, "this board is not known by that name");
    if (!OriginAllowed(origin, host, settings.allowedOrigins))
      return refuse(http::status::forbidden, "this page's origin may not open the board");
    // The WebSocket stream has timers of its own; the expiry set for the head would otherwise cut
    // the open line.
    stream().expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(10);
    // Beast pings a quiet browser halfway through and gives up at the end.
    timeouts.idle_timeout = std::chrono::seconds(kSilentSeconds);
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "lightbar"); }));
    ws.read_message_max(kMaxMessageBytes);
    ws.auto_fragment(false);
    done = false;
    ws.async_accept(request, [&](beast::error_code e) {
      error = e;
      done = true;
    });
    run(-1, [&] { return done; });
    if (error) {
      closed = true;
      return Start::Gone;
    }
    ws.binary(true);
    open = true;
    // arm appends the next message to this buffer, so bytes left in it would be taken for that
    // message's start.
    buffer.consume(buffer.size());
    arm();
    return Start::Socket;
  }

  // Keeps one read of the caller's next message under way while there is room for it.
  void arm() {
    // A read starts only below the cap and adds at most one message, so `in` stays under 128 KiB.
    // While none is under way, further bytes wait in the socket and slow the sender.
    if (reading || closed || !open || in.size() >= kMaxMessageBytes) return;
    reading = true;
    ws.async_read(buffer, [this](beast::error_code error, size_t) {
      reading = false;
      if (error) {
        closed = true;  // a hang-up, a close, a message over the cap or a broken frame
        return;
      }
      const auto bytes = buffer.cdata();
      const auto* data = static_cast<const uint8_t*>(bytes.data());
      if (ws.got_text()) {
        const std::string_view text(reinterpret_cast<const char*>(data), bytes.size());
        if (const auto size = ParseWindowReport(text)) {
          window = *size;
          ++reports;
        }
      } else {
        in.insert(in.end(), data, data + bytes.size());
      }
      buffer.consume(buffer.size());
      arm();
    });
  }

  // A descriptor whose news ends a wait (wakeOn): one wait for it kept under way.
  void setWake(int fd) {
    if (wake) {
      wake->cancel();
      if (io.stopped()) io.restart();
      // The cancelled wait must finish first: its handler would otherwise run later and clear
      // `waking` while the new descriptor's wait is under way.
      while (waking && io.poll_one() > 0) {
      }
      wake->release();  // the descriptor is the caller's
      wake.reset();
    }
    woke = false;
    if (fd >= 0) wake.emplace(io, fd);
  }
  void armWake() {
    if (!wake || waking) return;
    waking = true;
    wake->async_wait(asio::posix::descriptor_base::wait_read, [this](beast::error_code error) {
      waking = false;
      if (!error) woke = true;
    });
  }

  void send() {
    if (writing || closed || !open || out.empty()) return;
    // The bytes being written must not move until the write ends, so they get a buffer of their
    // own while write goes on filling `out`. What gathers there meanwhile leaves as one message
    // when the handler calls send again.
    sending.swap(out);
    out.clear();
    writing = true;
    ws.async_write(asio::buffer(sending), [this](beast::error_code error, size_t) {
      writing = false;
      sending.clear();
      if (error)
        closed = true;
      else
        send();
    });
  }

  // Declared first so that it is destroyed last, after the stream and the descriptor that use it.
  asio::io_context io;
  WebSettings settings;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::string page;
  bool open = false;
  bool closed = false;
  bool reading = false;
  bool writing = false;
  std::vector<uint8_t> in;
  std::optional<asio::posix::stream_descriptor> wake;
  bool waking = false;  // its wait is under way
  bool woke = false;    // it became readable
  std::vector<uint8_t> out;
  std::vector<uint8_t> sending;
  WindowSize window = {};
  uint64_t reports = 0;
};

WebTransport::WebTransport(int socket, std::string peer, WebSettings settings)
    : peer_(std::move(peer)), line_(std::make_unique<Line>(socket, std::move(settings))) {}

WebTransport::~WebTransport() {
  if (line_->open && !line_->closed) hangUp();
}

WebTransport::Start WebTransport::start(int64_t timeoutMs) {
  return line_->start(timeoutMs);
}

void WebTransport::write(std::span<const uint8_t> bytes) {
  // On a closed line the bytes are dropped; otherwise they only queue, and flush starts the
  // sending.
  if (line_->closed) return;
  line_->out.insert(line_->out.end(), bytes.begin(), bytes.end());
}

bool WebTransport::flush(int64_t timeoutMs) {
  Line& line = *line_;
  line.send();
  // Running out of time does not cancel the write: it goes on in the next call that runs handlers.
  line.run(timeoutMs, [&] { return line.closed || (!line.writing && line.out.empty()); });
  if (line.closed) line.out.clear();
  // A failed write empties the queue too, so true says that nothing waits here, not that the
  // browser received it.
  return queued() == 0;
}

size_t WebTransport::queued() const {
  return line_->out.size() + line_->sending.size();
}

size_t WebTransport::unsentBytes() const {
  return UnsentInSocket(line_->stream().socket().native_handle());
}

std::optional<PeerWindow> WebTransport::peerWindow() const {
  return peerWindow_.read(line_->stream().socket().native_handle());
}

void WebTransport::read(std::vector<uint8_t>& data, int64_t timeoutMs) {
  Line& line = *line_;
  line.arm();
  line.armWake();
  // Bytes already held end the wait at once. A window report does not end it; it shows in
  // windowReports.
  line.run(line.in.empty() ? timeoutMs : 0,
           [&] { return line.closed || !line.in.empty() || line.woke; });
  line.woke = false;
  data.insert(data.end(), line.in.begin(), line.in.end());
  line.in.clear();
  line.arm();
}

bool WebTransport::wakeOn(int fd) {
  line_->setWake(fd);
  return true;
}

bool WebTransport::connected() const {
  return line_->open && !line_->closed;
}

void WebTransport::hangUp() {
  Line& line = *line_;
  if (line.open && !line.closed) {
    // Up to a second for the queued bytes, then up to another for the close handshake, so a dead
    // peer delays the caller by about two.
    flush(1000);
    bool done = false;
    line.ws.async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
    line.run(1000, [&] { return done; });
  }
  line.closed = true;
  beast::error_code ignored;
  line.stream().socket().shutdown(tcp::socket::shutdown_both, ignored);
}

std::optional<WindowSize> WebTransport::window() const {
  if (!line_->reports) return std::nullopt;
  return line_->window;
}

// Counts repeated sizes too, so a change in it tells of a new report even when the size is the
// same.
uint64_t WebTransport::windowReports() const {
  return line_->reports;
}

}  // namespace board
