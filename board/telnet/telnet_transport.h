// A caller on a telnet connection: the caller's bytes go through the telnet layer to the socket
// and come back from it without the telnet commands. A closed connection is a hang-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/caller_line/transport.h"
#include "board/wire/output_queue.h"
#include "board/wire/telnet_reader.h"

namespace board {

class TelnetTransport : public Transport {
 public:
  // Takes the connected socket; closes it when done. `peer` is the caller's address.
  TelnetTransport(int socket, std::string peer);
  ~TelnetTransport() override;
  TelnetTransport(const TelnetTransport&) = delete;
  TelnetTransport& operator=(const TelnetTransport&) = delete;

  // The caller's data that arrives before the menu is held up to this many bytes; the rest is
  // dropped (a flood before the menu costs the node no memory).
  static constexpr size_t kEarlyInputCap = kMaxInputBeforeMenu;
  // The connection's first bytes are kept this far, as they came (before the telnet layer).
  static constexpr size_t kFirstBytesKept = 16;
  // Output still queued when the connection closes waits this long for the caller to take it.
  static constexpr int64_t kCloseFlushMs = 1000;

  // Asks for character mode, the window size and the terminal type; waits up to `timeoutMs` for
  // both answers. The caller's data that arrives meanwhile is kept for the next read, up to
  // kEarlyInputCap.
  void negotiate(int64_t timeoutMs);
  // The connection's first bytes as received, at most kFirstBytesKept.
  std::span<const uint8_t> firstBytes() const override { return first_; }
  uint64_t droppedBytes() const override { return dropped_; }
  const TelnetReader& telnet() const { return telnet_; }

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override;
  size_t queued() const override { return out_.size(); }
  size_t unsentBytes() const override;
  std::optional<PeerWindow> peerWindow() const override;
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool connected() const override { return !closed_; }
  void hangUp() override;
  std::optional<WindowSize> window() const override { return telnet_.window(); }
  uint64_t windowReports() const override { return telnet_.sizeReports(); }
  std::optional<std::string> terminalType() const override { return telnet_.terminalType(); }
  std::string peer() const override { return peer_; }
  bool wakeOn(int fd) override {
    wake_ = fd;
    return true;
  }

 private:
  // Waits up to `timeoutMs` (-1: without limit) for bytes from the socket and takes the
  // caller's data out of them.
  void receive(std::vector<uint8_t>& data, int64_t timeoutMs);

  int socket_;
  std::string peer_;
  DescriptorSink sink_;
  OutputQueue out_;
  TelnetReader telnet_;
  std::vector<uint8_t> early_;  // the caller's data that came during the negotiation
  std::vector<uint8_t> first_;
  uint64_t dropped_ = 0;
  bool closed_ = false;
  PeerWindowWatch peerWindow_;
  int wake_ = -1;  // a descriptor whose news also ends a wait (wakeOn)
};

}  // namespace board
