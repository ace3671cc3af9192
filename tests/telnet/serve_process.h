// `build/lightbar serve` running in the background for a test, on a free loopback port.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

class ServeProcess {
 public:
  // Starts `lightbar serve --port 0 ARGS...` and waits until it says where it listens. Unless
  // ARGS name them, --per-address 0 and --connect-limit 0 are added.
  explicit ServeProcess(const std::vector<std::string>& args);
  // Kills the server if it still runs.
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  uint16_t port() const { return port_; }
  // The port of a transport's listener ("telnet", "ssh", "web") from its event=listening line,
  // once the server has written it; 0 when it does not come.
  uint16_t portOf(const std::string& transport) const;
  pid_t pid() const { return pid_; }
  // The server's child processes (its nodes), from /proc.
  std::vector<pid_t> children() const;
  // Waits until the server has `count` node processes (a node logs its end before it is gone).
  bool waitForNodes(size_t count, int timeoutMs = 5000) const;
  bool running();
  // Sends `signal` (SIGTERM by default), then waits up to `timeoutMs`; the exit status, or -1
  // when it did not end in time.
  int stop(int timeoutMs = 5000, int signal = SIGTERM);
  // What the server wrote on standard error so far.
  std::string log() const;
  // Waits until the log holds `text`.
  bool waitForLog(const std::string& text, int timeoutMs = 5000) const;

 private:
  pid_t pid_ = -1;
  std::string logPath_;
  uint16_t port_ = 0;
};

}  // namespace test
