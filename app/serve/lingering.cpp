#include "app/serve/lingering.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace app {

namespace {

constexpr int64_t kLingerMs = 2000;    // a refused caller's last chance to read the line
constexpr size_t kMaxLingering = 256;  // refused connections kept for that; others close

}  // namespace

std::string RefusalBytes(TransportKind kind, const char* text) {
  switch (kind) {
    case TransportKind::Telnet:
      return std::string(text) + "\r\n";
    case TransportKind::Web: {
      const std::string body = std::string(text) + "\n";
      return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Connection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    case TransportKind::Ssh:
      return {};
  }
  return {};
}

void Lingering::refuse(int socket, const std::string& bytes, int64_t nowMs) {
  ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
  shutdown(socket, SHUT_WR);
  if (held_.size() >= kMaxLingering) {
    uint8_t discard[512];
    while (recv(socket, discard, sizeof discard, MSG_DONTWAIT) > 0) {
    }
    close(socket);
    return;
  }
  hold(socket, nowMs);
}

void Lingering::hold(int socket, int64_t nowMs) {
  held_.hold(socket, nowMs + kLingerMs, {});
}

void Lingering::drain(int socket) {
  uint8_t discard[4096];
  const ssize_t n = recv(socket, discard, sizeof discard, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) return;
  held_.drop(socket);
}

}  // namespace app
