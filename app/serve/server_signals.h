// The server's signals: each reaches the accept loop through a pipe, so that it never misses
// one. SIGTERM and SIGINT ask it to stop, SIGHUP to reopen the log, SIGCHLD to reap.
#pragma once

#include <csignal>

namespace app {

class ServerSignals {
 public:
  // Opens the pipe and installs the handlers; throws Failure.
  ServerSignals();
  ~ServerSignals();
  ServerSignals(const ServerSignals&) = delete;
  ServerSignals& operator=(const ServerSignals&) = delete;

  // The end of the pipe to poll.
  int readEnd() const;
  static bool stopRequested();
  // Reads what came; true when a SIGHUP asked for the log to be reopened.
  bool drain();
  // In a new node: the server's handlers and pipe are not the node's.
  void leave();
};

}  // namespace app
