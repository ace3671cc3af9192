/*
 * Runs WebTransport over a real loopback connection: the transport works in a server thread while
 * the test's own thread plays the client with raw HTTP and WebSocket bytes. The fixture opens the
 * listening socket, serve() starts the thread and connects, and send() writes to the line. Replies
 * collect in one buffer, from whose front head() and frame() each take a piece, so the HTTP head
 * has to be taken before the first frame. What the server side saw comes back through promises, on
 * which the test waits for a limited time.
 */
#include "board/web/web_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "board/web/web_assets.h"
#include "board/web/web_page.h"

namespace {

using Start = board::WebTransport::Start;

// A WebSocket client written out by hand, to send what a browser would not.
struct Frame {
  int opcode = -1;  // -1: none arrived
  std::string payload;
};

// Builds one final, masked frame, as a client must send it. The default declaredLength stands for
// the payload's real size; another value makes the header claim a length that the payload does not
// have, which is how the cap is tested without sending a huge message.
std::string EncodeFrame(int opcode, const std::string& payload, uint64_t declaredLength = ~0ull) {
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  const uint64_t length = declaredLength == ~0ull ? payload.size() : declaredLength;
  // The top bit of this byte says that a mask follows, and the low seven hold the length up to
  // 125. There 126 announces two length bytes and 127 eight, high byte first: a length of 300 goes
  // out as 126, 0x01, 0x2C.
  if (length < 126) {
    frame += static_cast<char>(0x80 | length);
  } else if (length < 65536) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(length & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += static_cast<char>((length >> shift) & 0xFF);
  }
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  frame.append(mask, 4);
  // Each byte is XORed with the key byte at its position modulo 4, so the receiver recovers the
  // payload by doing the same with the key sent just before it.
  for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  return frame;
}

class WebCallerTest : public ::testing::Test {
 public:
  void SetUp() override {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before any server thread exists, so the connect in serve() succeeds even if
    // accept4 has not been reached; the connection waits in the backlog.
    ASSERT_EQ(listen(listen_, 4), 0);
    socklen_t length = sizeof address;
    // The bind asked for port 0, which lets the kernel pick a free one; it is read back here for
    // host() and serve().
    getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  void TearDown() override {
    // The client closes first, so a server thread still reading sees the line end and can be
    // joined. The listening socket goes last, because that thread accepts on it.
    if (client_ >= 0) close(client_);
    if (server_.joinable()) server_.join();
    close(listen_);
  }

  // The board's side in a thread: `body` runs after start() with its outcome.
  void serve(board::WebSettings settings, std::function<void(board::WebTransport&, Start)> body) {
    // The settings and the body are copied into the thread, since serve() returns while it is
    // still running.
    server_ = std::thread([this, settings, body] {
      const int socket = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      board::WebTransport transport(socket, "test", settings);
      body(transport, transport.start(5000));
    });
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  void send(const std::string& bytes) {
    // Without MSG_NOSIGNAL, writing to a line the board has closed would kill the test process by
    // SIGPIPE instead of failing this check.
    ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Bytes until `enough` says so, the connection ends or 5 s pass.
  std::string receive(const std::function<bool(const std::string&)>& enough) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The bytes already held are tested before any read, as an earlier read may have brought the
    // next piece along. The short poll below lets the deadline be noticed on a silent line.
    while (!enough(got_) && std::chrono::steady_clock::now() < deadline) {
      pollfd wait = {client_, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = recv(client_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closedByServer_ = true;
        break;
      }
      got_.append(buffer, static_cast<size_t>(n));
    }
    return got_;
  }
  std::string head() {
    const std::string text =
        receive([](const std::string& t) { return t.find("\r\n\r\n") != std::string::npos; });
    const size_t end = text.find("\r\n\r\n");
    const std::string result = text.substr(0, end);
    // Drops the head with its blank line and keeps what follows for frame(). If no blank line
    // came, everything received is returned and the buffer is emptied.
    got_.erase(0, end == std::string::npos ? got_.size() : end + 4);
    return result;
  }
  // The next frame from the server.
  Frame frame() {
    // Tells whether the buffer starts with a whole frame. Server frames carry no mask, so the
    // payload follows the length directly: six bytes of payload need eight in all.
    auto complete = [](const std::string& t) {
      if (t.size() < 2) return false;
      size_t length = static_cast<uint8_t>(t[1]) & 0x7F;
      size_t at = 2;
      if (length == 126) {
        if (t.size() < 4) return false;
        length = (static_cast<uint8_t>(t[2]) << 8) | static_cast<uint8_t>(t[3]);
        at = 4;
      }
      return t.size() >= at + length;
    };
    receive(complete);
    // A frame that did not arrive whole gives opcode -1, which fails the caller's comparison, and
    // the code below never indexes a buffer that is too short.
    if (!complete(got_)) return {};
    size_t length = static_cast<uint8_t>(got_[1]) & 0x7F;
    size_t at = 2;
    if (length == 126) {
      length = (static_cast<uint8_t>(got_[2]) << 8) | static_cast<uint8_t>(got_[3]);
      at = 4;
    }
    // The low four bits are the opcode, without the final-frame bit: 0x8A gives 0xA, a pong.
    Frame result{static_cast<uint8_t>(got_[0]) & 0x0F, got_.substr(at, length)};
    got_.erase(0, at + length);
    return result;
  }
  // An empty origin leaves the header out altogether, which differs from sending it empty. The key
  // can be fixed because no test here checks the accept value computed from it.
  std::string upgrade(const std::string& origin) {
    std::string request = "GET /ws HTTP/1.1\r\nHost: " + host() +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) request += "Origin: " + origin + "\r\n";
    return request + "\r\n";
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  int client_ = -1;
  std::thread server_;
  // Bytes received but not yet taken by head() or frame().
  std::string got_;
  bool closedByServer_ = false;
};

TEST_F(WebCallerTest, RequestsAndTheirAnswers) {
  struct Case {
    const char* name;
    // A function and not a string, because the Host header needs the port, which is new for each
    // case and known only after SetUp().
    std::function<std::string(WebCallerTest&)> request;
    std::vector<std::string> allowed;
    Start start;
    const char* status;
  };
  // The order of the checks shows in the answers. The page is served without an Origin, and a
  // plain GET of /ws without one gets 426, not 403, so the origin is judged only for a real
  // upgrade. The POST gets 413 for its body before its method is looked at.
  const Case cases[] = {
      {"own origin",
       [](WebCallerTest& t) { return t.upgrade("http://" + t.host()); },
       {},
       Start::Socket,
       "HTTP/1.1 101"},
      {"foreign origin",
       [](WebCallerTest& t) { return t.upgrade("http://evil.example"); },
       {},
       Start::Refused,
       "HTTP/1.1 403"},
      {"listed origin",
       [](WebCallerTest& t) { return t.upgrade("https://bbs.example.org"); },
       {"https://bbs.example.org"},
       Start::Socket,
       "HTTP/1.1 101"},
      {"no origin",
       [](WebCallerTest& t) { return t.upgrade(""); },
       {},
       Start::Refused,
       "HTTP/1.1 403"},
      {"the page",
       [](WebCallerTest& t) { return "GET / HTTP/1.1\r\nHost: " + t.host() + "\r\n\r\n"; },
       {},
       Start::Page,
       "HTTP/1.1 200"},
      {"not a socket",
       [](WebCallerTest& t) { return "GET /ws HTTP/1.1\r\nHost: " + t.host() + "\r\n\r\n"; },
       {},
       Start::Refused,
       "HTTP/1.1 426"},
      {"header over the cap",
       [](WebCallerTest& t) {
         return "GET / HTTP/1.1\r\nHost: " + t.host() +
                "\r\nX-Pad: " + std::string(board::WebTransport::kMaxHeaderBytes, 'x') + "\r\n\r\n";
       },
       {},
       Start::Refused,
       "HTTP/1.1 431"},
      {"a body",
       [](WebCallerTest& t) {
         return "POST / HTTP/1.1\r\nHost: " + t.host() + "\r\nContent-Length: 5\r\n\r\nhello";
       },
       {},
       Start::Refused,
       "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    // The framework has already run SetUp() once, and each case needs its own connection, so the
    // fixture is taken down and built again. Clearing the buffer keeps the last answer's body out
    // of the next head.
    TearDown();
    got_.clear();
    SetUp();
    std::promise<Start> started;
    board::WebSettings settings;
    settings.allowedOrigins = c.allowed;
    serve(settings, [&](board::WebTransport&, Start start) { started.set_value(start); });
    send(c.request(*this));
    EXPECT_EQ(head().substr(0, 12), c.status) << "case " << c.name;
    auto result = started.get_future();
    // Longer than the 5 s given to start(), so a start that runs into its own limit still reports
    // its outcome here.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
    EXPECT_EQ(result.get(), c.start) << "case " << c.name;
  }
}

// HEAD answers as GET does, with the page's length, and sends no body.
TEST_F(WebCallerTest, HeadGivesThePagesLengthAndNoBody) {
  std::promise<Start> started;
  serve({}, [&](board::WebTransport&, Start start) { started.set_value(start); });
  send("HEAD / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  const std::string answer = head();
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
  // The lengths can agree because both sides use default settings; a setting given to serve()
  // would have to be given here too.
  const std::string page = board::ComposeWebPage(board::EmbeddedWebAssets(), {});
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(page.size())), std::string::npos)
      << answer;
  // The condition is never met, so this reads until the board closes the line or 5 s pass, and any
  // byte after the head would show.
  EXPECT_EQ(receive([](const std::string&) { return false; }), "");
  auto result = started.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), Start::Page);
}

TEST_F(WebCallerTest, TheLineInBinaryFramesWithPingsAndCaps) {
  std::promise<std::string> seen;
  std::promise<void> overCap;
  serve({}, [&](board::WebTransport& transport, Start start) {
    std::vector<uint8_t> data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The three bytes come in two messages, so reading goes on until all are there. Short reads
    // let the loop notice a lost line or the deadline.
    while (start == Start::Socket && data.size() < 3 && transport.connected() &&
           std::chrono::steady_clock::now() < deadline)
      transport.read(data, 100);
    const auto window = transport.window().value_or(board::WindowSize{});
    // Puts data, window and report count in one string for a single comparison: the text frame has
    // to set the window and be counted without adding to the data.
    seen.set_value(std::string(data.begin(), data.end()) + " " + std::to_string(window.cols) + "x" +
                   std::to_string(window.rows) + " " + std::to_string(transport.windowReports()));
    // The byte 0xFF is never valid in UTF-8, so a text frame could not carry this greeting.
    const std::string hello = "hello\xff";
    transport.write({reinterpret_cast<const uint8_t*>(hello.data()), hello.size()});
    transport.flush(5000);
    // Until the message over the cap ends the line.
    while (transport.connected() && std::chrono::steady_clock::now() < deadline)
      transport.read(data, 100);
    // Left unset if the deadline ended the loop, so the wait at the end of the test fails.
    if (!transport.connected()) overCap.set_value();
  });
  send(upgrade("http://" + host()));
  ASSERT_EQ(head().substr(0, 12), "HTTP/1.1 101");
  send(EncodeFrame(0x9, "p1"));  // ping
  // No data has been sent yet, so the board is still in its first loop, and the pong has to come
  // from its reading alone.
  const Frame pong = frame();
  EXPECT_EQ(pong.opcode, 0xA);
  EXPECT_EQ(pong.payload, "p1");
  send(EncodeFrame(0x1, R"({"cols":100,"rows":30})"));  // the page's window report
  send(EncodeFrame(0x2, "ab"));
  send(EncodeFrame(0x2, "c"));
  auto result = seen.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), "abc 100x30 1");
  const Frame hello = frame();
  EXPECT_EQ(hello.opcode, 0x2) << "binary";
  EXPECT_EQ(hello.payload, "hello\xff");
  // A message that says it is longer than the cap: the board closes with 1009 and hangs up.
  send(EncodeFrame(0x2, "x", board::WebTransport::kMaxMessageBytes + 1));
  // Just one payload byte was sent, so the board must act on the declared length without waiting
  // for the rest.
  const Frame close = frame();
  EXPECT_EQ(close.opcode, 0x8);
  ASSERT_GE(close.payload.size(), 2u);
  // A close frame's payload begins with its code, high byte first: 0x03 and 0xF1 make 1009.
  EXPECT_EQ((static_cast<uint8_t>(close.payload[0]) << 8) | static_cast<uint8_t>(close.payload[1]),
            1009);
  send(EncodeFrame(0x8, close.payload.substr(0, 2)));  // the client's half of the close
  EXPECT_EQ(overCap.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
