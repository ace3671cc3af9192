#include "app/serve/waiting_room.h"

#include <sys/socket.h>

#include <cerrno>
#include <span>
#include <string_view>

#include "board/front/proxy/proxy_header.h"
#include "board/web/request_head.h"
#include "board/web/web_request.h"

namespace app {

namespace {

constexpr int64_t kProxyHeaderMs = 5000;  // a load balancer sends its header at once

}  // namespace

WaitingRoom::Place WaitingRoom::awaitHeader(int socket, Guest guest, int64_t nowMs) {
  return hold(socket, nowMs + kProxyHeaderMs, {std::move(guest), false});
}

WaitingRoom::Place WaitingRoom::awaitRequest(int socket, Guest guest, int64_t nowMs) {
  return hold(socket, nowMs + kWebRequestMs, {std::move(guest), true});
}

WaitingRoom::Place WaitingRoom::hold(int socket, int64_t deadlineMs, Waiting waiting) {
  if (held_.size() >= capacity_) return Place::Full;
  if (!waiting.guest.share.empty()) {
    size_t& taken = shares_[waiting.guest.share];
    if (taken >= share_) {
      if (taken == 0) shares_.erase(waiting.guest.share);
      return Place::OverShare;
    }
    ++taken;
  }
  held_.hold(socket, deadlineMs, std::move(waiting));
  return Place::Held;
}

void WaitingRoom::leaveShare(const Guest& guest) {
  if (guest.share.empty()) return;
  const auto it = shares_.find(guest.share);
  if (it == shares_.end()) return;
  if (--it->second == 0) shares_.erase(it);
}

void WaitingRoom::release(int socket) {
  leaveShare(held_.kept(socket).guest);
  held_.release(socket);
}

void WaitingRoom::drop(int socket) {
  leaveShare(held_.kept(socket).guest);
  held_.drop(socket);
}

void WaitingRoom::addWaits(std::vector<pollfd>& waits) const {
  held_.forEach([&waits](int socket, const Waiting& waiting) {
    if (waiting.seen == 0) waits.push_back({socket, POLLIN, 0});
  });
}

std::vector<int> WaitingRoom::partial() const {
  std::vector<int> sockets;
  held_.forEach([&sockets](int socket, const Waiting& waiting) {
    if (waiting.seen > 0) sockets.push_back(socket);
  });
  return sockets;
}

WaitingRoom::Step WaitingRoom::read(int socket, Guest& guest, board::RequestHead& head) {
  guest = held_.kept(socket).guest;
  if (held_.kept(socket).forRequest) return readRequest(socket, guest, head);
  const Step step = readHeader(socket, guest);
  if (step == Step::Waiting && held_.holds(socket) && held_.kept(socket).forRequest)
    return readRequest(socket, guest, head);  // a web proxy's request without a header
  return step;
}

std::optional<size_t> WaitingRoom::peek(int socket, void* bytes, size_t size) {
  const ssize_t n = recv(socket, bytes, size, MSG_PEEK);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
  if (n <= 0) {
    drop(socket);
    return std::nullopt;
  }
  return static_cast<size_t>(n);
}

// Only the header is taken; a web proxy may send none and name the caller in X-Forwarded-For
// instead.
WaitingRoom::Step WaitingRoom::readHeader(int socket, Guest& guest) {
  uint8_t bytes[board::kMaxProxyHeaderBytes];
  const std::optional<size_t> n = peek(socket, bytes, sizeof bytes);
  if (!n) return held_.holds(socket) ? Step::Waiting : Step::Gone;
  const std::span<const uint8_t> received(bytes, *n);
  const board::ProxyHeader header = board::ParseProxyHeader(received);
  if (header.status == board::ProxyHeader::Status::NeedMore && *n < sizeof bytes) {
    held_.kept(socket).seen = *n;
    return Step::Waiting;
  }
  if (guest.kind == TransportKind::Web && header.status == board::ProxyHeader::Status::Invalid &&
      !board::StartsLikeProxyHeader(received)) {
    // A reverse proxy connects once it has the browser's request, so the header's time holds.
    guest.forwarded = true;
    held_.kept(socket) = {guest, true, 0};
    return Step::Waiting;
  }
  if (header.status != board::ProxyHeader::Status::Done ||
      recv(socket, bytes, header.length, 0) != static_cast<ssize_t>(header.length)) {
    drop(socket);
    return Step::BadHeader;
  }
  guest.peer = header.source.value_or(guest.proxy);
  release(socket);
  return Step::HeaderRead;
}

// The request head is left in the socket, for the node when it asks for the line; the server
// answers any other request itself.
WaitingRoom::Step WaitingRoom::readRequest(int socket, Guest& guest, board::RequestHead& head) {
  // One byte past the cap, so that a head over it is told from one that fills it.
  char bytes[board::kMaxRequestHeadBytes + 1];
  const std::optional<size_t> n = peek(socket, bytes, sizeof bytes);
  if (!n) return held_.holds(socket) ? Step::Waiting : Step::Gone;
  head = board::ParseRequestHead(std::string_view(bytes, *n));
  if (head.status == board::RequestHead::Status::NeedMore && *n < sizeof bytes) {
    held_.kept(socket).seen = *n;
    return Step::Waiting;
  }
  if (guest.forwarded) {
    // Only a request that parses names a caller; the node refuses any other.
    const auto named =
        head.status == board::RequestHead::Status::Done
            ? board::ForwardedPeer(board::LastHeader(head.request, "X-Forwarded-For"))
            : std::nullopt;
    guest.peer = named.value_or(guest.proxy);
  }
  release(socket);
  return Step::RequestCame;
}

}  // namespace app
