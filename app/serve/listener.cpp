#include "app/serve/listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/log/event_log.h"

namespace app {

namespace {

bool NumericName(const sockaddr* address, socklen_t length, std::string& host, uint16_t& port) {
  char hostText[NI_MAXHOST] = {};
  char portText[NI_MAXSERV] = {};
  if (getnameinfo(address, length, hostText, sizeof hostText, portText, sizeof portText,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  host = hostText;
  port = static_cast<uint16_t>(std::atoi(portText));
  return true;
}

}  // namespace

Listener OpenListener(const std::string& address, uint16_t port) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int error = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); error != 0)
    throw ListenError("--listen: '" + address +
                      "' is not a numeric address: " + gai_strerror(error));
  std::string why = "no address";
  Listener listener;
  for (addrinfo* at = found; at && listener.socket < 0; at = at->ai_next) {
    const int fd =
        socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, at->ai_addr, at->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      why = std::strerror(errno);
      close(fd);
      continue;
    }
    listener.socket = fd;
  }
  freeaddrinfo(found);
  if (listener.socket < 0)
    throw ListenError("cannot listen on " + address + " port " + service + ": " + why);
  sockaddr_storage bound = {};
  socklen_t length = sizeof bound;
  getsockname(listener.socket, reinterpret_cast<sockaddr*>(&bound), &length);
  if (!NumericName(reinterpret_cast<sockaddr*>(&bound), length, listener.address, listener.port)) {
    listener.address = address;
    listener.port = port;
  }
  return listener;
}

std::vector<TransportListener> OpenListeners(const std::string& address,
                                             std::optional<uint16_t> telnetPort,
                                             std::optional<uint16_t> sshPort,
                                             std::optional<uint16_t> webPort) {
  std::vector<TransportListener> listeners;
  const auto open = [&](std::optional<uint16_t> port, TransportKind kind) {
    if (!port) return;
    try {
      const Listener bound = OpenListener(address, *port);
      listeners.push_back({bound.socket, kind, bound.address, bound.port});
    } catch (...) {
      for (const TransportListener& listener : listeners) close(listener.socket);
      throw;
    }
  };
  open(telnetPort, TransportKind::Telnet);
  open(sshPort, TransportKind::Ssh);
  open(webPort, TransportKind::Web);
  return listeners;
}

void AcceptWaiting(int listener, bool (*stop)(),
                   const std::function<void(int, const sockaddr*, const std::string&)>& take) {
  for (int taken = 0; taken < SOMAXCONN && !stop(); ++taken) {
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    const int socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        board::EventLog::Write(board::LogLine("error").add(
            "message", std::string("cannot accept: ") + std::strerror(errno)));
      return;
    }
    TuneCallerSocket(socket);
    const auto* address = reinterpret_cast<const sockaddr*>(&peer);
    take(socket, address, PeerName(address, length));
  }
}

void TuneCallerSocket(int socket) {
  const int on = 1;
  const int idleS = 60, intervalS = 10, probes = 6;  // a dead peer is found in two minutes
  setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  // A screen is a few KiB: a line that takes nothing fills this soon and counts as stalled,
  // and 800 nodes hold little of the kernel's memory.
  const int sendBuffer = 64 * 1024;
  setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
}

std::string PeerName(const sockaddr* address, unsigned length) {
  std::string host;
  uint16_t port = 0;
  if (!NumericName(address, static_cast<socklen_t>(length), host, port)) return "unknown";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":" + std::to_string(port);
}

}  // namespace app
