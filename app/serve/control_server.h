// serve's side of the sysop's control socket, STATE/control.sock (0600, in the 0700 state
// directory): answers peers of the server's own uid or root (SO_PEERCRED), one request a
// connection (board/control/control_request.h), and relays end, say and watch to the node on
// its channel. Every action is logged: event=sysop action=A node=N.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/control/control_request.h"
#include "board/control/node_status.h"

namespace app {

class ControlServer {
 public:
  // Opens the socket in `stateDirectory` (made 0700); where another server answers there, or the
  // socket cannot be made, the server goes on without one and logs why. `table` is the node
  // table the nodes write.
  ControlServer(const std::string& stateDirectory, board::NodeStatusTable& table, int maxNodes,
                bool watchAllowed);
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // A node's channel, made before its fork: the node's end is returned (the child keeps it, the
  // server closes it after the fork with nodeStarted).
  int openChannel();
  void nodeStarted(int node, pid_t pid, int nodeEnd);
  void nodeEnded(int node);
  // Forgets the nodes whose processes ended: those for which `stillOn` is false.
  void forgetEnded(const std::function<bool(int)>& stillOn);
  // In a new node: the server's sockets are not the node's.
  void closeInNode();

  void addWaits(std::vector<pollfd>& waits) const;
  // Works on whatever the waits said of its sockets.
  void serve(const std::vector<pollfd>& waits);
  // Connections whose request did not come in time are closed.
  void expire(int64_t nowMs);
  int64_t nextDeadlineMs() const;

 private:
  struct Connection {
    board::ControlRequestReader reader;
    int64_t deadlineMs = 0;
  };
  struct NodeLink {
    pid_t pid = 0;
    int channel = -1;
  };
  void accept();
  void read(int socket);
  void answer(int socket, const board::ControlRequest& request);
  void refuse(int socket, const std::string& text);
  std::string nodesJson() const;
  bool relay(int node, const std::string& message, int socket = -1);

  std::string path_;
  int listener_ = -1;
  board::NodeStatusTable& table_;
  int maxNodes_;
  bool watchAllowed_;
  int pendingChannel_ = -1;  // the server's end of the channel opened for the next node
  std::map<int, Connection> connections_;
  std::map<int, NodeLink> nodes_;
};

}  // namespace app
