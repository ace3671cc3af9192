// Starting, resizing and ending a door's process group.
#include "board/doors/door_process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

namespace board {

namespace {

// Descriptors the child needs before exec are moved at or above this, so that none of them is
// already a number the door gets (0 to 3).
constexpr int kHighFd = 10;

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// `fd` moved to a close-on-exec number at or above kHighFd.
int High(int fd) {
  if (fd < 0) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, kHighFd);
  close(fd);
  return high;
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The pty of a stdio door: its master (for the node) and its slave (for the door), set as a
// login's (echo, line editing, CR to NL in, NL to CR NL out, signals from keys) or raw as a
// serial line is (none of that, bytes as they are).
void OpenPty(const DoorStart& start, Fd& master, Fd& slave) {
  master.reset(High(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)));
  if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
    throw DoorStartError(Errno("cannot make a pty"));
  char name[128] = {};
  if (ptsname_r(master.get(), name, sizeof name) != 0)
    throw DoorStartError(Errno("cannot name the pty"));
  slave.reset(High(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)));
  if (slave.get() < 0) throw DoorStartError(Errno("cannot open the pty"));
  termios mode = {};
  if (tcgetattr(slave.get(), &mode) == 0) {
    if (start.tty == DoorTty::Raw) {
      cfmakeraw(&mode);
    } else {
      mode.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL;
      mode.c_oflag = OPOST | ONLCR;
      mode.c_cflag = (mode.c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD;
      mode.c_lflag = ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN;
      mode.c_cc[VINTR] = 0x03;
      mode.c_cc[VQUIT] = 0x1C;
      mode.c_cc[VERASE] = 0x7F;
      mode.c_cc[VKILL] = 0x15;
      mode.c_cc[VEOF] = 0x04;
      mode.c_cc[VSUSP] = 0x1A;
    }
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(slave.get(), TCSANOW, &mode);
  }
  winsize size = {};
  size.ws_col = static_cast<unsigned short>(std::clamp(start.cols, 1, 65535));
  size.ws_row = static_cast<unsigned short>(std::clamp(start.rows, 1, 65535));
  ioctl(master.get(), TIOCSWINSZ, &size);
}

// Closes every descriptor from `first` up, but `keep`: close_range where the kernel has it.
void CloseFrom(int first, int keep, int limit) {
  const auto closeRange = [limit](unsigned low, unsigned high) {
    if (low > high) return;
    if (syscall(SYS_close_range, low, high, 0) == 0) return;
    for (unsigned fd = low; fd <= high && fd < static_cast<unsigned>(limit); ++fd)
      close(static_cast<int>(fd));
  };
  closeRange(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1));
  closeRange(static_cast<unsigned>(keep + 1), ~0U);
}

// The child between fork and exec: only async-signal-safe calls. Any failure goes to `report`
// as its errno, and the child ends.
[[noreturn]] void StartChild(const DoorStart& start, char* const* argv, char* const* envp,
                             int doorFd, int nullFd, int report, int fdLimit, int cgroupProcs) {
  // Into the door's cgroup first, so that all it starts is in there too. The node checks.
  if (cgroupProcs >= 0) [[maybe_unused]]
    const ssize_t n = write(cgroupProcs, "0", 1);
  struct sigaction dflt = {};
  dflt.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &dflt, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  bool ok = setsid() >= 0;
  if (ok && start.io == DoorIo::Stdio) {
    // The pty becomes the new session's controlling terminal and the door's standard files.
    ok = ioctl(doorFd, TIOCSCTTY, 0) == 0 && dup2(doorFd, 0) == 0 && dup2(doorFd, 1) == 1 &&
         dup2(doorFd, 2) == 2;
  } else if (ok) {
    ok = dup2(nullFd, 0) == 0 && dup2(nullFd, 1) == 1 && dup2(nullFd, 2) == 2 &&
         dup2(doorFd, kDoorSocketHandle) == kDoorSocketHandle;
  }
  if (ok) {
    CloseFrom(start.io == DoorIo::Socket ? kDoorSocketHandle + 1 : 3, report, fdLimit);
    ok = chdir(start.workingDir.c_str()) == 0;
  }
  if (ok) execve(argv[0], argv, envp);
  const int why = errno;
  [[maybe_unused]] const ssize_t n = write(report, &why, sizeof why);
  _exit(127);
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// A name for the next door's cgroup: the node's parent (the server, whose stop ends what its
// nodes left), the node's process and a count.
std::string NextCgroupName() {
  static unsigned count = 0;
  return DoorCgroupPrefix(getppid()) + std::to_string(getpid()) + "-" + std::to_string(++count);
}

bool Contains(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

}  // namespace

std::vector<std::string> DoorEnvironment(const std::filesystem::path& dir) {
  return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir.string(), "TERM=ansi", "LANG=C"};
}

void DoorProcess::AdoptOrphans() {
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

std::unique_ptr<DoorProcess> DoorProcess::Start(const DoorStart& start) {
  if (start.arguments.empty()) throw DoorStartError("a door without a program");
  Fd nodeEnd;
  Fd doorEnd;
  Fd null;
  if (start.io == DoorIo::Stdio) {
    OpenPty(start, nodeEnd, doorEnd);
  } else {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw DoorStartError(Errno("cannot make the door's socket"));
    nodeEnd.reset(High(pair[0]));
    doorEnd.reset(High(pair[1]));
    null.reset(High(open("/dev/null", O_RDWR | O_CLOEXEC)));
    if (nodeEnd.get() < 0 || doorEnd.get() < 0 || null.get() < 0)
      throw DoorStartError(Errno("cannot make the door's socket"));
  }
  int pipeFds[2] = {-1, -1};
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw DoorStartError(Errno("cannot make a pipe"));
  Fd reportRead(High(pipeFds[0]));
  Fd reportWrite(High(pipeFds[1]));
  if (reportRead.get() < 0 || reportWrite.get() < 0) throw DoorStartError(Errno("no descriptor"));

  // Everything the child needs is ready before the fork: it allocates nothing.
  const std::vector<char*> argv = Pointers(start.arguments);
  const std::vector<char*> envp = Pointers(start.environment);
  rlimit files = {};
  getrlimit(RLIMIT_NOFILE, &files);
  const int fdLimit = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536));

  std::unique_ptr<DoorCgroup> cgroup = start.cgroup ? DoorCgroup::Make(NextCgroupName()) : nullptr;
  const int cgroupProcs = cgroup ? cgroup->procsFd() : -1;

  const pid_t pid = fork();
  if (pid < 0) throw DoorStartError(Errno("cannot start the door"));
  if (pid == 0)
    StartChild(start, argv.data(), envp.data(), doorEnd.get(), null.get(), reportWrite.get(),
               fdLimit, cgroupProcs);
  doorEnd.reset();
  null.reset();
  reportWrite.reset();
  auto process = std::unique_ptr<DoorProcess>(new DoorProcess(pid, nodeEnd.release(), start.io));
  process->startTicks_ = StartTicks(pid);
  process->exitFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process->exitFd_ >= 0) process->exitFd_ = High(process->exitFd_);
  int why = 0;
  ssize_t n = 0;
  do {
    n = read(reportRead.get(), &why, sizeof why);
  } while (n < 0 && errno == EINTR);
  // A door that did not get into its cgroup (a controller the node's cgroup enables forbids it
  // processes of its own) is the sweep's alone.
  if (cgroup && Contains(cgroup->members(), pid)) process->cgroup_ = std::move(cgroup);
  if (n == static_cast<ssize_t>(sizeof why)) {
    process->end(std::chrono::milliseconds(0));
    errno = why;
    throw DoorStartError(Errno("cannot start " + start.arguments[0]));
  }
  SetNonBlocking(process->fd_);
  return process;
}

DoorProcess::~DoorProcess() {
  end(std::chrono::milliseconds(500));
  if (fd_ >= 0) close(fd_);
  if (exitFd_ >= 0) close(exitFd_);
}

int DoorProcess::handle() const {
  return io_ == DoorIo::Socket ? kDoorSocketHandle : 0;
}

void DoorProcess::resize(int cols, int rows) {
  if (io_ != DoorIo::Stdio || fd_ < 0) return;
  winsize size = {};
  size.ws_col = static_cast<unsigned short>(std::clamp(cols, 1, 65535));
  size.ws_row = static_cast<unsigned short>(std::clamp(rows, 1, 65535));
  ioctl(fd_, TIOCSWINSZ, &size);
}

bool DoorProcess::exited() {
  if (ended_ || reaped_) return true;
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

std::vector<pid_t> DoorProcess::living() {
  std::vector<pid_t> alive;
  if (!reaped_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (done == 0) {
      alive.push_back(pid_);
    }
  }
  // The node is the subreaper of what the door leaves: every one of them has the node above.
  for (const TreeMember& member : DescendantsOf(getpid(), startTicks_)) {
    if (member.pid == pid_) continue;
    if (!member.zombie) {
      alive.push_back(member.pid);
    } else if (member.parent == getpid()) {
      waitpid(member.pid, nullptr, WNOHANG);
    }
  }
  // One that left the node's tree (a process whose parent it is not) is still in the cgroup.
  if (cgroup_)
    for (const pid_t pid : cgroup_->members())
      if (!Contains(alive, pid) && pid != pid_) alive.push_back(pid);
  return alive;
}

void DoorProcess::signalAll(int signal, const std::vector<pid_t>& pids) {
  // Each process once (its group's members are among them): a signal it catches comes once.
  if (signal == SIGKILL && cgroup_) cgroup_->killAll();
  for (const pid_t pid : pids) kill(pid, signal);
  if (signal != SIGKILL)
    for (const pid_t pid : pids) kill(pid, SIGCONT);
}

int DoorProcess::end(std::chrono::milliseconds grace) {
  if (ended_) return status_;
  ended_ = true;
  using Clock = std::chrono::steady_clock;
  const auto step = std::chrono::milliseconds(5);
  // The KILL round only waits for the kernel to take them away.
  const std::pair<int, std::chrono::milliseconds> rounds[] = {
      {SIGHUP, grace}, {SIGTERM, grace}, {SIGKILL, std::chrono::milliseconds(1000)}};
  std::vector<pid_t> alive = living();
  for (const auto& [signal, wait] : rounds) {
    if (alive.empty()) break;
    signalAll(signal, alive);
    const Clock::time_point deadline = Clock::now() + wait;
    while (!(alive = living()).empty() && Clock::now() < deadline)
      std::this_thread::sleep_for(step);
  }
  if (!reaped_) {
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_)
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    reaped_ = true;
  }
  cgroup_.reset();
  return status_;
}

DoorTimeLimit::DoorTimeLimit(int64_t nowMs, int64_t doorLimitMs, int64_t callerMsLeft) {
  int64_t limitMs = doorLimitMs > 0 ? doorLimitMs : -1;
  if (callerMsLeft >= 0 && (limitMs < 0 || callerMsLeft < limitMs)) limitMs = callerMsLeft;
  deadlineMs_ = limitMs < 0 ? -1 : nowMs + limitMs;
}

int64_t DoorTimeLimit::waitMs(int64_t nowMs) const {
  if (deadlineMs_ < 0) return -1;
  return std::max<int64_t>(0, deadlineMs_ - nowMs);
}

}  // namespace board
