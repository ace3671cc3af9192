// The door's line and the caller's, both ways.
#include "board/doors/door_pump.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace board {

namespace {

constexpr size_t kReadBytes = 4096;
// The caller is waited for in slices this long, so that the door's output is not held longer.
constexpr int64_t kSliceMs = 10;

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
    if (!sent && door.exited() && (!lineOpen || !DoorReadable(door.fd(), 0))) {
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
    int64_t waitMs = sent ? 0 : kSliceMs;
    if (const int64_t left = limit.waitMs(now); left >= 0) waitMs = std::min(waitMs, left);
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
  // Once the door is done, what it wrote last still reaches a caller who is there.
  if (outcome.end == DoorEnd::Exited && lineOpen) {
    while (ReadDoor(door.fd(), output) == Read::Some)
      if (!caller.send(output)) break;
  }
  outcome.status = door.end(std::chrono::milliseconds(graceMs));
  return outcome;
}

}  // namespace board
