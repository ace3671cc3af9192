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

// A listening socket and the transport of the callers it takes.
struct Door {
  int socket = -1;
  TransportKind kind = TransportKind::telnet;
  std::string address;
  uint16_t port = 0;
};

// One logfmt line for each listener.
void LogListening(const Door& door) {
  std::cerr << "event=listening transport=" << TransportName(door.kind)
            << " address=" << door.address << " port=" << door.port << std::endl;
}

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
void BecomeChild(const std::vector<Door>& doors) {
  for (int number : {SIGTERM, SIGINT, SIGCHLD}) Handle(number, SIG_DFL);
  Handle(SIGPIPE, SIG_IGN);
  for (const Door& door : doors) close(door.socket);
  close(signalPipe[0]);
  close(signalPipe[1]);
  // A node does not outlive its server.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// A caller for whom no node is free: the message in the transport's form (none for SSH, whose
// client says the connection closed), then a quiet close once the client has seen
// it (closing with its bytes unread would reset the connection and could lose the message).
[[noreturn]] void Refuse(int socket, TransportKind kind) {
  auto sendAll = [socket](std::span<const uint8_t> bytes) {
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)sent;
  };
  if (kind == TransportKind::telnet) {
    board::TelnetLine telnet(sendAll);
    const std::string text = std::string(kAllNodesBusy) + "\r\n";
    telnet.send({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  } else if (kind == TransportKind::web) {
    const std::string body = std::string(kAllNodesBusy) + "\n";
    const std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; "
                             "charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    sendAll({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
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
  Server(const ServerSettings& settings, board::LoadedModule& module, std::vector<Door> doors)
      : settings_(settings), module_(module), doors_(std::move(doors)) {}

  void run() {
    while (!stopRequested) {
      std::vector<pollfd> waits = {{signalPipe[0], POLLIN, 0}};
      for (const Door& door : doors_) waits.push_back({door.socket, POLLIN, 0});
      if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) break;
      if (waits[0].revents & POLLIN) drainSignals();
      reap();
      for (size_t i = 0; i < doors_.size(); ++i)
        if (!stopRequested && (waits[i + 1].revents & POLLIN)) accept(doors_[i]);
    }
    stopAll();
  }

 private:
  void drainSignals() {
    char bytes[64];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
  }

  void accept(const Door& door) {
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    const int socket = accept4(door.socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0) return;
    const std::string from = PeerName(reinterpret_cast<sockaddr*>(&peer), length);
    const int node = freeNode();
    if (node == 0) {
      Log("all " + std::to_string(settings_.maxNodes) + " nodes busy, caller from " + from +
          " refused");
      const pid_t pid = fork();
      if (pid == 0) {
        BecomeChild(doors_);
        Refuse(socket, door.kind);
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
      BecomeChild(doors_);
      NodeSettings settings = settings_.node;
      settings.board.caller.node = static_cast<uint16_t>(node);
      int status = 1;
      try {
        status = RunNode(socket, door.kind, settings, module_);
      } catch (const std::exception& error) {
        Log("node " + std::to_string(node) + ": " + error.what());
      }
      std::fflush(nullptr);
      _exit(status);
    }
    close(socket);
    nodes_[node] = pid;
    Log("node " + std::to_string(node) + ": " + std::string(TransportName(door.kind)) +
        " caller from " + from);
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
    for (const Door& door : doors_) close(door.socket);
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
  std::vector<Door> doors_;
  std::map<int, pid_t> nodes_;  // node number → its process
  std::set<pid_t> refusers_;
};

}  // namespace

int RunServer(const ServerSettings& settings, board::LoadedModule& module) {
  std::vector<Door> doors;
  auto open = [&](std::optional<uint16_t> port, TransportKind kind) {
    if (!port) return;
    try {
      doors.push_back({OpenListener(settings.listen, *port).socket, kind, {}, 0});
    } catch (...) {
      for (const Door& door : doors) close(door.socket);
      throw;
    }
  };
  open(settings.port, TransportKind::telnet);
  open(settings.sshPort, TransportKind::ssh);
  open(settings.webPort, TransportKind::web);
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw Failure(std::strerror(errno));
  Handle(SIGCHLD, OnSignal);
  Handle(SIGTERM, OnSignal);
  Handle(SIGINT, OnSignal);
  Handle(SIGPIPE, SIG_IGN);
  for (Door& door : doors) {
    const Listener bound = BoundListener(door.socket);
    door.address = bound.address;
    door.port = bound.port;
    LogListening(door);
  }
  if (settings.port) {
    const Door& telnet = doors.front();
    const std::string address = telnet.address.find(':') != std::string::npos
                                    ? "[" + telnet.address + "]"
                                    : telnet.address;
    Log("listening on " + address + " port " + std::to_string(telnet.port) + ", " +
        std::to_string(settings.maxNodes) + " nodes");
  }
  Server(settings, module, std::move(doors)).run();
  close(signalPipe[0]);
  close(signalPipe[1]);
  return 0;
}

}  // namespace app
