// A caller in a web browser: the page over HTTP, then the line over a WebSocket (Boost.Beast)
// in binary frames. The socket's Origin must be the page's own host or one the sysop allows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/caller_line/transport.h"
#include "board/web/web_page.h"

namespace board {

struct WebSettings {
  WebPageSettings page;
  std::vector<std::string> allowedOrigins;  // besides the page's own host
  std::vector<std::string> hosts;           // Host names besides IP literals and localhost
};

class WebTransport : public Transport {
 public:
  // Caps on what a client sends: a request's header, and one WebSocket message.
  static constexpr size_t kMaxHeaderBytes = 8 * 1024;
  static constexpr size_t kMaxMessageBytes = 64 * 1024;
  // A caller whose browser answers nothing (not even a ping) for this long is gone.
  static constexpr int64_t kSilentSeconds = 60;

  // Takes the connected socket; closes it when done. `peer` is the caller's address.
  WebTransport(int socket, std::string peer, WebSettings settings);
  ~WebTransport() override;
  WebTransport(const WebTransport&) = delete;
  WebTransport& operator=(const WebTransport&) = delete;

  enum class Start {
    Socket,   // the WebSocket is open: the line is up
    Page,     // a request for the page, answered; no caller
    Refused,  // a WebSocket from a foreign origin, or a request over the caps: answered with an
              // error
    Gone,     // the client left or took longer than `timeoutMs`
  };
  // Reads the client's request and answers it, waiting at most `timeoutMs` for it.
  Start start(int64_t timeoutMs);

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override;
  size_t queued() const override;
  size_t unsentBytes() const override;
  std::optional<PeerWindow> peerWindow() const override;
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool wakeOn(int fd) override;
  bool connected() const override;
  void hangUp() override;
  std::optional<WindowSize> window() const override;
  uint64_t windowReports() const override;
  // xterm.js.
  std::optional<std::string> terminalType() const override { return "xterm"; }
  std::string peer() const override { return peer_; }
  bool alwaysUtf8() const override { return true; }  // xterm.js reads UTF-8, always

 private:
  struct Line;
  std::string peer_;
  std::unique_ptr<Line> line_;
  PeerWindowWatch peerWindow_;
};

}  // namespace board
