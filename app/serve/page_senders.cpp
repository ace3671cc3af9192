/*
 * Sends each answer in pieces without blocking, so a slow browser does not stall the server's
 * loop. An accepted answer takes a place in the total and in its address's share and is sent at
 * once as far as the connection allows; the rest follows when poll finds the socket writable.
 * Finishing, failing and timing out each give the share back.
 */
#include "app/serve/page_senders.h"

#include <sys/socket.h>

#include <cerrno>

namespace app {

namespace {

constexpr size_t kMaxSending = 256;    // page answers being sent at once
constexpr int64_t kSendingMs = 30000;  // to send one

}  // namespace

bool PageSenders::start(int socket, const std::string& peer, const std::string& share,
                        std::string head, std::string_view body, int64_t nowMs) {
  // Indexing inserts a zero count for a new address; a refusal must erase it again, or the map
  // would grow with each address turned away.
  if (held_.size() >= kMaxSending || sending_[share] >= share_) {
    if (sending_[share] == 0) sending_.erase(share);
    return false;
  }
  ++sending_[share];
  held_.hold(socket, nowMs + kSendingMs, {std::move(head), body, 0, peer, share});
  sendMore(socket, nowMs);
  return true;
}

void PageSenders::sendMore(int socket, int64_t nowMs) {
  Outgoing& out = held_.kept(socket);
  const size_t total = out.head.size() + out.body.size();
  while (out.sent < total) {
    // With a head of 100 bytes and a body of 50, sent at 120 reads from body offset 20 with 30
    // left.
    const bool inHead = out.sent < out.head.size();
    const char* from =
        inHead ? out.head.data() + out.sent : out.body.data() + (out.sent - out.head.size());
    const size_t left = inHead ? out.head.size() - out.sent : total - out.sent;
    const ssize_t n = ::send(socket, from, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      sent(out);
      return held_.drop(socket);
    }
    out.sent += static_cast<size_t>(n);
  }
  // All sent: the request is drained and the connection closed once the browser has read it.
  shutdown(socket, SHUT_WR);
  // Before the release, because out refers to the entry held for this socket.
  sent(out);
  held_.release(socket);
  lingering_.hold(socket, nowMs);
}

void PageSenders::addWaits(std::vector<pollfd>& waits) const {
  held_.forEach([&waits](int socket, const Outgoing&) { waits.push_back({socket, POLLOUT, 0}); });
}

void PageSenders::sent(const Outgoing& out) {
  const auto it = sending_.find(out.share);
  if (it != sending_.end() && --it->second == 0) sending_.erase(it);
}

}  // namespace app
