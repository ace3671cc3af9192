// A door program run for a caller: in a session and process group of its own, with a pty (its
// standard input, output and error, set as a login's or raw, at the caller's window size) or a
// connected stream socket (at descriptor kDoorSocketHandle; standard input, output and error on
// /dev/null) as its whole world, every other descriptor of the node closed, a minimal
// environment, in a cgroup of its own where the node can make one. Ended as a carrier drop
// ends a call: SIGHUP, a grace, TERM, a grace, KILL, to every process it started wherever that
// went (its cgroup, and the node's descendants since the door started), and every one reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/doors/door_tree.h"
#include "board/doors/doors_file.h"

namespace board {

// The descriptor number a socket door finds its caller at (DOOR32.SYS's handle).
constexpr int kDoorSocketHandle = 3;

struct DoorStart {
  std::vector<std::string> arguments;    // [0]: the program's absolute path
  std::vector<std::string> environment;  // "NAME=value" each
  std::filesystem::path workingDir;
  DoorIo io = DoorIo::Stdio;
  DoorTty tty = DoorTty::Login;
  int cols = 80;  // the pty's window
  int rows = 25;
  // A cgroup of its own where the node can make one; false: the node's sweep alone.
  bool cgroup = true;
};

class DoorStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// PATH, HOME (the drop directory), TERM=ansi, LANG=C: nothing of the node's own environment.
std::vector<std::string> DoorEnvironment(const std::filesystem::path& dir);

class DoorProcess {
 public:
  // Starts the door. Throws DoorStartError when the pty or socket cannot be made or the program
  // cannot be started (the reason from the child, before the door's first instruction).
  static std::unique_ptr<DoorProcess> Start(const DoorStart& start);
  // Makes this process the reaper of its descendants' orphans, so that what a door leaves
  // behind when its first process ends is still this node's to reap.
  static void AdoptOrphans();
  // A door that outlives this long after SIGHUP gets TERM, and as long again after it, KILL.
  static constexpr std::chrono::milliseconds kHangUpGrace{2000};

  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;
  // Ends the group if End has not (with a short grace).
  ~DoorProcess();

  // The node's end of the door's line: the pty's master or the socket; non-blocking.
  int fd() const { return fd_; }
  // The number the door has its line at: kDoorSocketHandle, or 0 (standard input).
  int handle() const;
  pid_t pid() const { return pid_; }
  // Readable once the door's first process has ended (a pidfd); -1 where the kernel has none.
  int exitFd() const { return exitFd_; }
  // Its cgroup, when it has one.
  const DoorCgroup* cgroup() const { return cgroup_.get(); }
  // The caller's window changed: the pty takes the new size, and the door gets SIGWINCH.
  void resize(int cols, int rows);
  // True once the door's first process has ended. It is not reaped yet, so its process group's
  // number cannot be given to another process before End.
  bool exited();
  // Ends every process the door started, wherever it went: SIGHUP (and CONT, for a stopped
  // one), up to `grace` for all to go, TERM, `grace` again, then KILL; reaps every one that is
  // this process's. Returns the door's status: its exit code, or 128 + the signal that ended
  // it. Calls after the first return the same status.
  int end(std::chrono::milliseconds grace);

 private:
  DoorProcess(pid_t pid, int fd, DoorIo io) : pid_(pid), fd_(fd), io_(io) {}
  // The door's processes that still run (zombies reaped where they are this process's).
  std::vector<pid_t> living();
  void signalAll(int signal, const std::vector<pid_t>& pids);

  pid_t pid_ = -1;  // also the group's number
  int fd_ = -1;
  int exitFd_ = -1;
  DoorIo io_ = DoorIo::Stdio;
  uint64_t startTicks_ = 0;  // when the door started: what the node starts later is the door's
  std::unique_ptr<DoorCgroup> cgroup_;
  bool reaped_ = false;
  bool ended_ = false;
  int status_ = -1;
};

// The door's time limit: its own minutes, or the caller's time left when that is shorter.
// Time is the node's clock, in milliseconds.
class DoorTimeLimit {
 public:
  // `doorLimitMs` 0: the door has no limit of its own; `callerMsLeft` < 0: no limit of the call.
  DoorTimeLimit(int64_t nowMs, int64_t doorLimitMs, int64_t callerMsLeft);
  bool expired(int64_t nowMs) const { return deadlineMs_ >= 0 && nowMs >= deadlineMs_; }
  // How long a wait from `nowMs` may last before the limit; -1: never.
  int64_t waitMs(int64_t nowMs) const;

 private:
  int64_t deadlineMs_ = -1;
};

}  // namespace board
