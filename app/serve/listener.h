// The server's listening socket.
#pragma once

#include <cstdint>
#include <string>

#include "app/command_error.h"

struct sockaddr;

namespace app {

// A failure of `serve`: exit status 1.
struct ListenError : Failure {
  using Failure::Failure;
};

struct Listener {
  int socket = -1;
  std::string address;  // as bound, numeric
  uint16_t port = 0;    // as bound: the real port when 0 was asked for
};

// Binds and listens on `address` (numeric, IPv4 or IPv6: no name is looked up) and `port` (0: any
// free port), with the system's longest queue of connections; the socket does not block.
// Throws ListenError.
Listener OpenListener(const std::string& address, uint16_t port);

// TCP keepalive on a caller's connection, so that a peer that vanished is noticed, and a
// send buffer of a size for screens.
void TuneCallerSocket(int socket);

// "ADDRESS:PORT" of a peer, numeric.
std::string PeerName(const sockaddr* address, unsigned length);

}  // namespace app
