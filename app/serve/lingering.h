// Connections the server has answered itself (a refusal, a page), held until their caller has
// read the answer or a while has passed: closing with the caller's bytes unread would reset the
// connection, and the answer could be lost.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/serve/held_sockets.h"
#include "app/serve/open_transport.h"

namespace app {

// A refusal in the transport's form: a line for telnet, a 503 page for the web, nothing for SSH
// (its client says the connection closed).
std::string RefusalBytes(TransportKind kind, const char* text);

class Lingering {
 public:
  // Sends `bytes` without waiting for the caller to take them, and holds the connection; when
  // too many are held already, drains and closes it at once.
  void refuse(int socket, const std::string& bytes, int64_t nowMs);
  // Holds a connection whose answer has been sent whole (and its sending side shut down).
  void hold(int socket, int64_t nowMs);
  // Reads what came on a held connection; closes it once the caller has closed its side.
  void drain(int socket);

  bool holds(int socket) const { return held_.holds(socket); }
  void addWaits(std::vector<pollfd>& waits) const { held_.addWaits(waits); }
  int64_t nextDeadlineMs() const { return held_.nextDeadlineMs(); }
  void expire(int64_t nowMs) { held_.expire(nowMs); }
  void closeAll() { held_.closeAll(); }

 private:
  struct Refused {};
  HeldSockets<Refused> held_;
};

}  // namespace app
