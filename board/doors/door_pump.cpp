// The door's line and the caller's, both ways.
#include "board/doors/door_pump.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace board {

namespace {

constexpr size_t kReadBytes = 4096;
// Where the caller's line cannot wait on the door too, the caller is waited for in slices this
// long, so that the door's output is not held longer.
constexpr int64_t kSliceMs = 10;

// The door's side of one wait: its line (while the caller keeps up) and its end, in an epoll
// set whose own descriptor the caller's line waits on.
class DoorWake {
 public:
  explicit DoorWake(DoorProcess& door) : door_(door), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ >= 0 && door.exitFd() >= 0) {
      epoll_event event = {};
      event.events = EPOLLIN;
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, door.exitFd(), &event) != 0) {
        close(epoll_);
        epoll_ = -1;
      }
    } else if (epoll_ >= 0) {
      close(epoll_);
      epoll_ = -1;
    }
  }
  ~DoorWake() {
    if (epoll_ >= 0) close(epoll_);
  }
  DoorWake(const DoorWake&) = delete;
  DoorWake& operator=(const DoorWake&) = delete;
  int fd() const { return epoll_; }
  // The door's line is waited on, or not (a caller behind, a line the door closed).
  void watchLine(bool watch) {
    if (epoll_ < 0 || watch == watching_) return;
    epoll_event event = {};
    event.events = EPOLLIN;
    epoll_ctl(epoll_, watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, door_.fd(), &event);
    watching_ = watch;
  }
  // After the door's first process ended its descriptor stays readable: out of the set.
  void exited() {
    if (epoll_ < 0 || exitGone_) return;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, door_.exitFd(), nullptr);
    exitGone_ = true;
  }

 private:
  DoorProcess& door_;
  int epoll_ = -1;
  bool watching_ = false;
  bool exitGone_ = false;
};

enum class Read { Some, Nothing, Closed };

// One read of the door's output into `out`.
Read ReadDoor(int fd, std::vector<uint8_t>& out) {
  uint8_t buffer[kReadBytes];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.assign(buffer, buffer + n);
      return Read::Some;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::Nothing;
    return Read::Closed;  // 0 on a socket, EIO on a pty whose door side is closed
  }
}

// Hands the door what the caller typed, as much as its line takes now.
void WriteDoor(int fd, std::vector<uint8_t>& pending) {
  while (!pending.empty()) {
    const ssize_t n = write(fd, pending.data(), pending.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.erase(pending.begin(), pending.begin() + n);
  }
}

bool DoorReadable(int fd, int timeoutMs) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

DoorOutcome PumpDoor(DoorProcess& door, DoorCaller& caller, const DoorTimeLimit& limit,
                     int64_t graceMs) {
  DoorOutcome outcome;
  std::vector<uint8_t> output;
  std::vector<uint8_t> typed;
  std::vector<uint8_t> pending;  // typed, not yet taken by the door
  bool lineOpen = true;
  int64_t closedAtMs = -1;
  DoorWake wake(door);
  const bool oneWait = wake.fd() >= 0 && caller.wakeOn(wake.fd());
  for (;;) {
    const int64_t now = caller.nowMs();
    if (limit.expired(now)) {
      outcome.end = DoorEnd::TimeUp;
      break;
    }
    // The door's output, while the caller's line keeps up.
    bool sent = false;
    if (lineOpen && !caller.behind()) {
      const Read read = ReadDoor(door.fd(), output);
      if (read == Read::Some && !caller.send(output)) {
        outcome.end = DoorEnd::CallerGone;
        break;
      }
      if (read == Read::Closed) {
        lineOpen = false;
        closedAtMs = now;
      }
      sent = read == Read::Some;
    }
    const bool exited = door.exited();
    if (exited) wake.exited();
    if (!sent && exited && (!lineOpen || !DoorReadable(door.fd(), 0))) {
      outcome.end = DoorEnd::Exited;
      break;
    }
    // A door that closed its line but runs on gets a grace, then it is ended.
    if (!lineOpen && now - closedAtMs >= graceMs) {
      outcome.end = DoorEnd::Exited;
      break;
    }
    int cols = 0;
    int rows = 0;
    if (caller.windowChanged(cols, rows)) door.resize(cols, rows);
    // More output may be there at once: the caller is then only looked at, not waited for.
    // Otherwise one wait for the caller, the door's line and its end, to the time limit.
    int64_t waitMs = sent ? 0 : (oneWait ? -1 : kSliceMs);
    const auto sooner = [&waitMs](int64_t ms) {
      if (ms >= 0 && (waitMs < 0 || ms < waitMs)) waitMs = ms;
    };
    sooner(limit.waitMs(now));
    if (!lineOpen) sooner(std::max<int64_t>(0, closedAtMs + graceMs - now));
    if (exited) sooner(kSliceMs);  // what is left in the line, on the next round
    // A caller behind is looked at again shortly: its line drains with no news to wake on.
    const bool behind = caller.behind();
    if (behind) sooner(kSliceMs);
    wake.watchLine(lineOpen && !behind);
    typed.clear();
    if (!caller.receive(typed, waitMs)) {
      outcome.end = DoorEnd::CallerGone;
      break;
    }
    const size_t room = kMaxDoorInputBytes - std::min(kMaxDoorInputBytes, pending.size());
    pending.insert(pending.end(), typed.begin(),
                   typed.begin() + static_cast<ptrdiff_t>(std::min(room, typed.size())));
    if (lineOpen) WriteDoor(door.fd(), pending);
  }
  if (oneWait) caller.wakeOn(-1);
  wake.watchLine(false);
  // Once the door is done, what it wrote last still reaches a caller who is there.
  if (outcome.end == DoorEnd::Exited && lineOpen) {
    while (ReadDoor(door.fd(), output) == Read::Some)
      if (!caller.send(output)) break;
  }
  outcome.status = door.end(std::chrono::milliseconds(graceMs));
  return outcome;
}

}  // namespace board
