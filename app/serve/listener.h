// The server's listening sockets, and the accepting of their connections.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_error.h"
#include "app/serve/open_transport.h"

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

// A listening socket and the transport of the callers it takes.
struct TransportListener {
  int socket = -1;
  TransportKind kind = TransportKind::Telnet;
  std::string address;
  uint16_t port = 0;
};

// A listener for each transport that has a port, in the order telnet, SSH, the web; on a
// failure, those opened are closed again. Throws ListenError.
std::vector<TransportListener> OpenListeners(const std::string& address,
                                             std::optional<uint16_t> telnetPort,
                                             std::optional<uint16_t> sshPort,
                                             std::optional<uint16_t> webPort);

// Takes every connection that waits on `listener`, so that a burst of callers meets no full
// queue; a round ends after a queue's worth, or once `stop` says so, so that signals and ended
// nodes are seen between rounds. Each connection, tuned and not blocking, goes to
// `take(socket, address, peer)`, `peer` its "ADDRESS:PORT".
void AcceptWaiting(int listener, bool (*stop)(),
                   const std::function<void(int, const sockaddr*, const std::string&)>& take);

// TCP keepalive on a caller's connection, so that a peer that vanished is noticed, and a
// send buffer of a size for screens.
void TuneCallerSocket(int socket);

// "ADDRESS:PORT" of a peer, numeric.
std::string PeerName(const sockaddr* address, unsigned length);

}  // namespace app
