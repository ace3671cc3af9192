// Connections that are not callers yet: a load balancer's until its PROXY header has come, and a
// browser's until its request has (a browser opens spare connections that may never send one;
// they hold no node). The room reads only what it must: the caller's own bytes stay for the node.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/serve/held_sockets.h"
#include "app/serve/open_transport.h"
#include "board/web/request_head.h"

namespace app {

class WaitingRoom {
 public:
  struct Guest {
    TransportKind kind = TransportKind::Telnet;
    std::string peer;   // the caller's address as far as known
    std::string proxy;  // the load balancer's own address; empty: none
    // From a trusted web proxy without a PROXY header: the caller is named by X-Forwarded-For.
    bool forwarded = false;
    // The address whose share of the room this guest takes (as the limits count it); empty:
    // none (a trusted balancer's connections share the whole room).
    std::string share;
  };

  // Whether a guest got a place.
  enum class Place { Held, Full, OverShare };

  enum class Step {
    Waiting,      // more is to come
    Gone,         // the client left; the socket is closed
    BadHeader,    // a balancer sent no valid PROXY header; the socket is closed
    HeaderRead,   // the PROXY header is read and the guest, now the caller, has left the room
    RequestCame,  // the browser's request head has come and the guest has left the room
  };

  // A room for at most `capacity` connections, at most `share` of them from one address; the
  // socket of a guest without a place stays the caller's (to be answered and closed).
  WaitingRoom(size_t capacity, size_t share) : capacity_(capacity), share_(share) {}

  Place awaitHeader(int socket, Guest guest, int64_t nowMs);
  Place awaitRequest(int socket, Guest guest, int64_t nowMs);
  // Reads what has come on a socket of the room. `guest` is the guest that it was, or that
  // left, with what the bytes said of the caller; with RequestCame, `head` is the request's
  // head as parsed (left in the socket).
  Step read(int socket, Guest& guest, board::RequestHead& head);

  bool holds(int socket) const { return held_.holds(socket); }
  // The sockets to poll: those that have sent nothing yet. Poll cannot wait for more bytes on a
  // socket whose first ones are left in it, so those are read again now and then instead.
  void addWaits(std::vector<pollfd>& waits) const;
  std::vector<int> partial() const;
  int64_t nextDeadlineMs() const { return held_.nextDeadlineMs(); }
  // Closes the guests whose time is up; `gone(guest, forRequest)` is told of each.
  template <typename Gone>
  void expire(int64_t nowMs, Gone gone) {
    held_.expire(nowMs, [&](int, const Waiting& waiting) {
      leaveShare(waiting.guest);
      gone(waiting.guest, waiting.forRequest);
    });
  }
  void closeAll() {
    held_.closeAll();
    shares_.clear();
  }
  size_t shareOf(const std::string& address) const {
    const auto it = shares_.find(address);
    return it == shares_.end() ? 0 : it->second;
  }

 private:
  struct Waiting {
    Guest guest;
    bool forRequest = false;  // a browser's request is awaited, not a PROXY header
    size_t seen = 0;          // bytes of it that have come, left in the socket
  };

  Place hold(int socket, int64_t deadlineMs, Waiting waiting);
  void leaveShare(const Guest& guest);
  // The guest leaves the room: its socket stays open for whoever takes it on, or is closed.
  void release(int socket);
  void drop(int socket);
  // The bytes the socket has sent so far, left in it; none while none have come, or when the
  // client has gone (then it is closed).
  std::optional<size_t> peek(int socket, void* bytes, size_t size);
  Step readHeader(int socket, Guest& guest);
  Step readRequest(int socket, Guest& guest, board::RequestHead& head);

  size_t capacity_;
  size_t share_;
  HeldSockets<Waiting> held_;
  std::map<std::string, size_t> shares_;  // guests per address that has a share
};

}  // namespace app
