/*
 * Opens a TCP connection to a HOST:PORT and wraps it as a caller's line. ConnectLine splits the
 * text, looks up the host and gives its addresses to TryConnect in turn until one connects. The
 * socket then belongs to a PlainSocketTransport, which closes it; each failure ends in a
 * ConnectLineError that starts with the option and the address.
 */
#include "board/door_line/connect_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace board {

namespace {

using Steady = std::chrono::steady_clock;

// One address tried: a connected socket, or -1 with `why` set.
int TryConnect(const addrinfo& address, Steady::time_point deadline, std::string& why) {
  // Non-blocking, so that connect returns at once and the poll below can keep to the deadline.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                        address.ai_protocol);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    why = std::strerror(errno);
    close(fd);
    return -1;
  }
  for (;;) {
    // Counted anew on each round, so that signals interrupting poll do not stretch the wait. With
    // no time left poll is skipped, since a negative timeout would make it wait for good.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    pollfd wait = {fd, POLLOUT, 0};
    const int ready = left > 0 ? poll(&wait, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      why = "nobody answered in time";
      close(fd);
      return -1;
    }
    // Writable means only that the attempt is over. SO_ERROR tells whether it succeeded or, for
    // instance, was refused.
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error == 0) return fd;
    why = std::strerror(error);
    close(fd);
    return -1;
  }
}

}  // namespace

PlainSocketTransport::PlainSocketTransport(int socket, std::string peer)
    : DescriptorTransport(socket, socket, std::move(peer)), socket_(socket) {}

PlainSocketTransport::~PlainSocketTransport() {
  hangUp();
  close(socket_);
}

std::unique_ptr<PlainSocketTransport> ConnectLine(const std::string& hostPort, int64_t timeoutMs) {
  const std::string what = "--connect " + hostPort + ": ";
  // The last colon parts host and port, as an IPv6 address has colons of its own: "[::1]:7000"
  // gives "[::1]" and "7000", and the brackets come off before the lookup.
  const size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == hostPort.size())
    throw ConnectLineError(what + "not HOST:PORT");
  std::string host = hostPort.substr(0, colon);
  const std::string port = hostPort.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0)
    throw ConnectLineError(what + gai_strerror(error));
  // One deadline for all addresses together: if the first uses 3000 of 4000 ms, the others share
  // the remaining 1000.
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  std::string why = "no address";
  int fd = -1;
  for (const addrinfo* address = found; address && fd < 0; address = address->ai_next)
    fd = TryConnect(*address, deadline, why);
  freeaddrinfo(found);
  if (fd < 0) throw ConnectLineError(what + why);
  // The descriptor transport reads and writes it non-blocking as it is.
  return std::make_unique<PlainSocketTransport>(fd, hostPort);
}

}  // namespace board
