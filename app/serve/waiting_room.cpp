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

void WaitingRoom::awaitHeader(int socket, Guest guest, int64_t nowMs) {
  hold(socket, nowMs + kProxyHeaderMs, {std::move(guest), false});
}

void WaitingRoom::awaitRequest(int socket, Guest guest, int64_t nowMs) {
  hold(socket, nowMs + kWebRequestMs, {std::move(guest), true});
}

void WaitingRoom::hold(int socket, int64_t deadlineMs, Waiting waiting) {
  if (held_.size() >= capacity_ && !held_.holds(socket)) {
    ::close(socket);
    return;
  }
  held_.hold(socket, deadlineMs, std::move(waiting));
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

WaitingRoom::Step WaitingRoom::read(int socket, Guest& guest) {
  guest = held_.kept(socket).guest;
  return held_.kept(socket).forRequest ? readRequest(socket, guest) : readHeader(socket, guest);
}

std::optional<size_t> WaitingRoom::peek(int socket, void* bytes, size_t size) {
  const ssize_t n = recv(socket, bytes, size, MSG_PEEK);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
  if (n <= 0) {
    held_.drop(socket);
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
    return readRequest(socket, guest);
  }
  if (header.status != board::ProxyHeader::Status::Done ||
      recv(socket, bytes, header.length, 0) != static_cast<ssize_t>(header.length)) {
    held_.drop(socket);
    return Step::BadHeader;
  }
  guest.peer = header.source.value_or(guest.proxy);
  held_.release(socket);
  return Step::HeaderRead;
}

// The request head is left for the node; the server reads it only for a forwarded caller's
// address.
WaitingRoom::Step WaitingRoom::readRequest(int socket, Guest& guest) {
  char bytes[board::kMaxRequestHeadBytes];
  const std::optional<size_t> n = peek(socket, bytes, sizeof bytes);
  if (!n) return held_.holds(socket) ? Step::Waiting : Step::Gone;
  const board::RequestHead head = board::ParseRequestHead(std::string_view(bytes, *n));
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
  held_.release(socket);
  return Step::RequestCame;
}

}  // namespace app
