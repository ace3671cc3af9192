// Door mode's line on a connection the door makes itself: a board that cannot hand its socket
// on names a local port, the door connects to it, and the board relays the caller. The board
// has taken the telnet commands out already: the line is plain bytes both ways.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "board/door_line/descriptor_transport.h"

namespace board {

class ConnectLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlainSocketTransport : public DescriptorTransport {
 public:
  // Takes the connected socket; closes it when done.
  // The bytes go both ways as they are (the descriptor transport's own way).
  PlainSocketTransport(int socket, std::string peer);
  ~PlainSocketTransport() override;

 private:
  int socket_;
};

// How long a connect waits for the board to answer.
constexpr int64_t kConnectTimeoutMs = 4000;

// Connects to "HOST:PORT" ("[ADDRESS]:PORT" for IPv6), waiting at most `timeoutMs`. Throws
// ConnectLineError (one line) when the address is no address or nobody answers in time.
std::unique_ptr<PlainSocketTransport> ConnectLine(const std::string& hostPort,
                                                  int64_t timeoutMs = kConnectTimeoutMs);

}  // namespace board
