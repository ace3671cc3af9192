#include "board/telnet/telnet_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace board {

TelnetTransport::TelnetTransport(int socket, std::string peer)
    : socket_(socket),
      peer_(std::move(peer)),
      sink_(socket),
      telnet_(TelnetRole::Negotiating,
              [this](std::span<const uint8_t> bytes) { out_.append(bytes); }) {}

TelnetTransport::~TelnetTransport() {
  flush(kCloseFlushMs);
  if (socket_ >= 0) close(socket_);
}

void TelnetTransport::negotiate(int64_t timeoutMs) {
  using Steady = std::chrono::steady_clock;
  telnet_.start();
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  flush(timeoutMs);
  std::vector<uint8_t> data;
  while (!(telnet_.sizeAnswered() && telnet_.typeAnswered()) && !closed_) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Steady::now());
    if (left.count() <= 0) break;
    data.clear();
    receive(data, left.count());
    const size_t room = kEarlyInputCap - std::min(kEarlyInputCap, early_.size());
    const size_t kept = std::min(room, data.size());
    early_.insert(early_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept));
    dropped_ += data.size() - kept;
  }
}

void TelnetTransport::write(std::span<const uint8_t> bytes) {
  telnet_.send(bytes);
}

bool TelnetTransport::flush(int64_t timeoutMs) {
  if (!closed_ && out_.flush(sink_, timeoutMs) == OutputQueue::Flush::Failed) closed_ = true;
  if (closed_) out_.clear();  // the caller is gone; what is left is not for anyone
  return out_.empty();
}

void TelnetTransport::read(std::vector<uint8_t>& data, int64_t timeoutMs) {
  if (!early_.empty() && &data != &early_) {
    data.insert(data.end(), early_.begin(), early_.end());
    early_.clear();
    timeoutMs = 0;
  }
  receive(data, timeoutMs);
}

void TelnetTransport::receive(std::vector<uint8_t>& data, int64_t timeoutMs) {
  if (closed_) return;
  pollfd waits[2] = {{socket_, POLLIN | POLLRDHUP, 0}, {wake_, POLLIN, 0}};
  const int ready = poll(waits, wake_ >= 0 ? 2 : 1, static_cast<int>(timeoutMs));
  const pollfd& wait = waits[0];
  // Time is up, a signal, or the other line has news: the caller's loop asks again.
  if (ready <= 0 || wait.revents == 0) return;
  // After a hang-up one more read takes what came last; whatever is still held after it is no
  // one's (a caller who flooded the line and left is not served keys for minutes).
  const bool hangUpSeen = (wait.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  uint8_t buffer[4096];
  const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    closed_ = true;
    return;
  }
  if (first_.size() < kFirstBytesKept)
    first_.insert(first_.end(), buffer,
                  buffer + std::min(kFirstBytesKept - first_.size(), static_cast<size_t>(n)));
  telnet_.receive({buffer, static_cast<size_t>(n)}, data);
  flush(0);  // answers to the client's negotiation; what the socket does not take goes later
  if (hangUpSeen) closed_ = true;
}

void TelnetTransport::hangUp() {
  if (closed_) return;
  flush(kCloseFlushMs);
  closed_ = true;
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

size_t TelnetTransport::unsentBytes() const {
  return UnsentInSocket(socket_);
}

std::optional<PeerWindow> TelnetTransport::peerWindow() const {
  return peerWindow_.read(socket_);
}

}  // namespace board
