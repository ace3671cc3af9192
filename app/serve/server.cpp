#include "app/serve/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "app/command_error.h"
#include "app/serve/listener.h"
#include "board/telnet/telnet_line.h"

namespace app {

namespace {

// Signals reach the accept loop through a pipe, so that it never misses one.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int number) {
  const int saved = errno;
  if (number == SIGTERM || number == SIGINT) stopRequested = 1;
  const char byte = 0;
  ssize_t written = write(signalPipe[1], &byte, 1);
  (void)written;
  errno = saved;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

void Log(const std::string& text) { std::cerr << "lightbar serve: " << text << std::endl; }

// In a child: the server's signal handling and sockets are not the child's.
void BecomeChild(int listenSocket) {
  for (int number : {SIGTERM, SIGINT, SIGCHLD}) Handle(number, SIG_DFL);
  Handle(SIGPIPE, SIG_IGN);
  close(listenSocket);
  close(signalPipe[0]);
  close(signalPipe[1]);
  // A node does not outlive its server.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// A caller for whom no node is free: the message, then a quiet close once the client has seen
// it (closing with its bytes unread would reset the connection and could lose the message).
[[noreturn]] void Refuse(int socket) {
  board::TelnetLine telnet([socket](std::span<const uint8_t> bytes) {
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)sent;
  });
  const std::string text = std::string(kAllNodesBusy) + "\r\n";
  telnet.send({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  shutdown(socket, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  uint8_t discard[512];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait = {socket, POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    if (recv(socket, discard, sizeof discard, 0) <= 0) break;
  }
  close(socket);
  _exit(0);
}

class Server {
 public:
  Server(const ServerSettings& settings, board::LoadedModule& module, int listenSocket)
      : settings_(settings), module_(module), listen_(listenSocket) {}

  void run() {
    while (!stopRequested) {
      pollfd waits[2] = {{listen_, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 && errno != EINTR) break;
      if (waits[1].revents & POLLIN) drainSignals();
      reap();
      if (!stopRequested && (waits[0].revents & POLLIN)) accept();
    }
    stopAll();
  }

 private:
  void drainSignals() {
    char bytes[64];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
  }

  void accept() {
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    const int socket = accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0) return;
    const std::string from = PeerName(reinterpret_cast<sockaddr*>(&peer), length);
    const int node = freeNode();
    if (node == 0) {
      Log("all " + std::to_string(settings_.maxNodes) + " nodes busy, caller from " + from +
          " refused");
      const pid_t pid = fork();
      if (pid == 0) {
        BecomeChild(listen_);
        Refuse(socket);
      }
      if (pid > 0) refusers_.insert(pid);
      close(socket);
      return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      Log(std::string("cannot start a node: ") + std::strerror(errno));
      close(socket);
      return;
    }
    if (pid == 0) {
      BecomeChild(listen_);
      NodeSettings settings = settings_.node;
      settings.board.caller.node = static_cast<uint16_t>(node);
      int status = 1;
      try {
        status = RunNode(socket, settings, module_);
      } catch (const std::exception& error) {
        Log("node " + std::to_string(node) + ": " + error.what());
      }
      std::fflush(nullptr);
      _exit(status);
    }
    close(socket);
    nodes_[node] = pid;
    Log("node " + std::to_string(node) + ": caller from " + from);
  }

  // The lowest node number without a caller; 0 when all are busy.
  int freeNode() const {
    for (int node = 1; node <= settings_.maxNodes; ++node)
      if (!nodes_.contains(node)) return node;
    return 0;
  }

  void reap() {
    int status = 0;
    pid_t pid = 0;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      refusers_.erase(pid);
      for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        if (it->second != pid) continue;
        Log("node " + std::to_string(it->first) + ": " + Ending(status));
        nodes_.erase(it);
        break;
      }
    }
  }

  static std::string Ending(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "caller gone";
    if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    return "ended";
  }

  // Stops every node and refusal, and waits for them: SIGTERM, then SIGKILL after a while.
  void stopAll() {
    close(listen_);
    for (const auto& [node, pid] : nodes_) kill(pid, SIGTERM);
    for (pid_t pid : refusers_) kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!(nodes_.empty() && refusers_.empty())) {
      reap();
      if (nodes_.empty() && refusers_.empty()) break;
      if (std::chrono::steady_clock::now() > deadline) {
        for (const auto& [node, pid] : nodes_) kill(pid, SIGKILL);
        for (pid_t pid : refusers_) kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Log("stopped");
  }

  const ServerSettings& settings_;
  board::LoadedModule& module_;
  int listen_;
  std::map<int, pid_t> nodes_;  // node number → its process
  std::set<pid_t> refusers_;
};

}  // namespace

int RunServer(const ServerSettings& settings, board::LoadedModule& module) {
  const Listener listener = OpenListener(settings.listen, settings.port);
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw Failure(std::strerror(errno));
  Handle(SIGCHLD, OnSignal);
  Handle(SIGTERM, OnSignal);
  Handle(SIGINT, OnSignal);
  Handle(SIGPIPE, SIG_IGN);
  const std::string address =
      listener.address.find(':') != std::string::npos ? "[" + listener.address + "]"
                                                      : listener.address;
  Log("listening on " + address + " port " + std::to_string(listener.port) + ", " +
      std::to_string(settings.maxNodes) + " nodes");
  Server(settings, module, listener.socket).run();
  close(signalPipe[0]);
  close(signalPipe[1]);
  return 0;
}

}  // namespace app
