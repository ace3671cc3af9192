// One caller's connection, whatever carries it (telnet, SSH, a WebSocket): the node's line
// reads and writes the caller's bytes through it and knows nothing else of the protocol.
#pragma once

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// What a caller sends before the menu is kept up to this many bytes; the rest is dropped, so a
// flood costs the node nothing.
inline constexpr size_t kMaxInputBeforeMenu = 4096;

struct WindowSize {
  int cols = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

// The receive window a socket's peer offers now, and the widest it has offered on this
// connection: the difference is what the peer's kernel has taken and its reader has not yet
// (a window is offered again only once enough of it is free, so the difference may stay after
// the reader took the bytes, until the next bytes are acknowledged).
struct PeerWindow {
  size_t offered = 0;
  size_t widest = 0;
  bool operator==(const PeerWindow&) const = default;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Queues the caller's bytes; the transport adds its own framing or escaping.
  virtual void write(std::span<const uint8_t> bytes) = 0;
  // Hands what is queued to the connection, waiting at most `timeoutMs` (-1: without limit) for
  // it to be taken. True when nothing is left queued.
  virtual bool flush(int64_t timeoutMs) = 0;
  // Bytes queued that the connection has not taken yet.
  virtual size_t queued() const = 0;
  // Waits at most `timeoutMs` (-1: without limit, 0: not at all) for the caller and appends what
  // arrived of the caller's data (the protocol's own bytes removed) to `data`.
  virtual void read(std::vector<uint8_t>& data, int64_t timeoutMs) = 0;
  // False once the caller has hung up or the connection failed.
  virtual bool connected() const = 0;
  // Ends the connection from this side.
  virtual void hangUp() = 0;

  // The caller's window as the protocol reports it, when it does.
  virtual std::optional<WindowSize> window() const = 0;
  // Counts the window's reports: a new value means the window may have changed.
  virtual uint64_t windowReports() const = 0;
  // The terminal type the client names (lower case), when it names one.
  virtual std::optional<std::string> terminalType() const = 0;
  // The caller's address, "ADDRESS:PORT", numeric.
  virtual std::string peer() const = 0;

  // What the transport knows of its caller beyond the bytes: by default, nothing.
  // The caller's terminal reads UTF-8 whatever it is asked (a browser's).
  virtual bool alwaysUtf8() const { return false; }
  // The connection's first bytes as received, before the protocol's layer, where it keeps them:
  // a PROXY header that reaches a node shows there.
  virtual std::span<const uint8_t> firstBytes() const { return {}; }
  // The caller's bytes dropped over the cap before the menu.
  virtual uint64_t droppedBytes() const { return 0; }
  // The requests of the client that the protocol refused (an SSH command, say), each once.
  virtual std::vector<std::string> refusedRequests() const { return {}; }
  // Bytes handed to the connection that it has not sent yet (in the kernel's queue, or the
  // protocol's own): a line that holds more than a little is behind.
  virtual size_t unsentBytes() const { return 0; }
  // The receive window the caller's side offers, where the transport can see it.
  virtual std::optional<PeerWindow> peerWindow() const { return std::nullopt; }
  // While `fd` is not -1, a read's wait also ends as soon as `fd` is readable: a door's line,
  // waited on together with the caller's in one wait. The descriptor stays the caller's. False
  // where the transport cannot (its reads then wait their whole time).
  virtual bool wakeOn(int fd) {
    (void)fd;
    return false;
  }
};

// A socket's peer window (TCP_INFO), the widest kept across reads. For the transports'
// peerWindow().
class PeerWindowWatch {
 public:
  std::optional<PeerWindow> read(int socket) const;

 private:
  mutable size_t widest_ = 0;
};

// What a socket's kernel still holds of what it was handed: bytes not yet sent, and bytes sent
// that the peer has not acknowledged (SIOCOUTQ). A caller who reads slowly shows here long
// before the socket refuses more. For the transports' unsentBytes().
inline size_t UnsentInSocket(int socket) {
  int bytes = 0;
  if (socket < 0 || ioctl(socket, SIOCOUTQ, &bytes) != 0 || bytes < 0) return 0;
  return static_cast<size_t>(bytes);
}

// Queues text for the caller, its bytes as they are.
inline void WriteText(Transport& transport, std::string_view text) {
  transport.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace board
