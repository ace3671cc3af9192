// Connections that are not callers yet: a load balancer's until its PROXY header has come, and a
// browser's until its request has (a browser opens spare connections that may never send one;
// they hold no node). The room reads only what it must: the caller's own bytes stay for the node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/serve/held_sockets.h"
#include "app/serve/open_transport.h"

namespace app {

class WaitingRoom {
 public:
  struct Guest {
    TransportKind kind = TransportKind::Telnet;
    std::string peer;   // the caller's address as far as known
    std::string proxy;  // the load balancer's own address; empty: none
    // From a trusted web proxy without a PROXY header: the caller is named by X-Forwarded-For.
    bool forwarded = false;
  };

  enum class Step {
    Waiting,      // more is to come
    Gone,         // the client left; the socket is closed
    BadHeader,    // a balancer sent no valid PROXY header; the socket is closed
    HeaderRead,   // the PROXY header is read and the guest, now the caller, has left the room
    RequestCame,  // the browser's request head has come and the guest has left the room
  };

  // A room for at most `capacity` connections; others are closed at once.
  explicit WaitingRoom(size_t capacity) : capacity_(capacity) {}

  void awaitHeader(int socket, Guest guest, int64_t nowMs);
  void awaitRequest(int socket, Guest guest, int64_t nowMs);
  // Reads what has come on a socket of the room. `guest` is the guest that it was, or that
  // left, with what the bytes said of the caller.
  Step read(int socket, Guest& guest);

  bool holds(int socket) const { return held_.holds(socket); }
  // The sockets to poll: those that have sent nothing yet. Poll cannot wait for more bytes on a
  // socket whose first ones are left in it, so those are read again now and then instead.
  void addWaits(std::vector<pollfd>& waits) const;
  std::vector<int> partial() const;
  int64_t nextDeadlineMs() const { return held_.nextDeadlineMs(); }
  void expire(int64_t nowMs) { held_.expire(nowMs); }
  void closeAll() { held_.closeAll(); }

 private:
  struct Waiting {
    Guest guest;
    bool forRequest = false;  // a browser's request is awaited, not a PROXY header
    size_t seen = 0;          // bytes of it that have come, left in the socket
  };

  void hold(int socket, int64_t deadlineMs, Waiting waiting);
  // The bytes the socket has sent so far, left in it; none while none have come, or when the
  // client has gone (then it is closed).
  std::optional<size_t> peek(int socket, void* bytes, size_t size);
  Step readHeader(int socket, Guest& guest);
  Step readRequest(int socket, Guest& guest);

  size_t capacity_;
  HeldSockets<Waiting> held_;
};

}  // namespace app
