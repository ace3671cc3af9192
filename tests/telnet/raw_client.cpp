#include "telnet/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace test {

RawClient::RawClient(uint16_t port, const char* from)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, from, &address.sin_addr);
  // The port is still 0 here, so the system picks a local one; binding before connect fixes the
  // source address that the server sees.
  bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  address.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawClient::~RawClient() {
  close(fd_);
}

void RawClient::send(const std::string& bytes) {
  ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool RawClient::waitFor(const std::string& text, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (data_.find(text) == std::string::npos && !closed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    read(static_cast<int>(left.count()));
  }
  return data_.find(text) != std::string::npos;
}

bool RawClient::closedAfter(int waitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!closed_ && std::chrono::steady_clock::now() < until) read(20);
  return closed_;
}

bool RawClient::unreadAfter(int timeoutMs) {
  pollfd wait = {fd_, POLLIN, 0};
  return poll(&wait, 1, timeoutMs) == 1 && (wait.revents & POLLIN);
}

void RawClient::shrinkReceiveBuffer(int bytes) {
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void RawClient::read(int timeoutMs) {
  pollfd wait = {fd_, POLLIN, 0};
  if (poll(&wait, 1, timeoutMs) <= 0) return;
  char bytes[65536];
  const ssize_t n = recv(fd_, bytes, sizeof bytes, 0);
  // 0 means the peer closed in order; an error such as a reset counts as closed too.
  if (n <= 0)
    closed_ = true;
  else
    data_.append(bytes, static_cast<size_t>(n));
}

}  // namespace test
