// The server's own answers on the web port (the page, its script, a refusal of a request), each
// sent as its connection takes it; a sent answer's connection lingers until the browser has
// read it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/serve/held_sockets.h"
#include "app/serve/lingering.h"

namespace app {

class PageSenders {
 public:
  // At most `share` answers at once to one address (a browser that reads its page slowly holds
  // a sender).
  PageSenders(size_t share, Lingering& lingering) : share_(share), lingering_(lingering) {}

  // Starts sending `head` and `body` (in the page, or a static text: it must outlive the send)
  // to `peer`, whose address the limits count as `share`. False, with the socket left to the
  // caller, when every sender is busy or the address has its share.
  bool start(int socket, const std::string& peer, const std::string& share, std::string head,
             std::string_view body, int64_t nowMs);
  // Sends what the connection takes now.
  void sendMore(int socket, int64_t nowMs);

  bool holds(int socket) const { return held_.holds(socket); }
  void addWaits(std::vector<pollfd>& waits) const;
  int64_t nextDeadlineMs() const { return held_.nextDeadlineMs(); }
  // Closes the answers whose time is up; `gone(peer)` is told of each.
  template <typename Gone>
  void expire(int64_t nowMs, Gone gone) {
    held_.expire(nowMs, [&](int, const Outgoing& out) {
      sent(out);
      gone(out.peer);
    });
  }
  void closeAll() {
    held_.closeAll();
    sending_.clear();
  }

 private:
  struct Outgoing {
    std::string head;
    std::string_view body;
    size_t sent = 0;    // of head and body together
    std::string peer;   // the browser's
    std::string share;  // whose share of the senders it takes
  };

  void sent(const Outgoing& out);

  size_t share_;
  Lingering& lingering_;
  HeldSockets<Outgoing> held_;
  std::map<std::string, size_t> sending_;  // senders per address
};

}  // namespace app
