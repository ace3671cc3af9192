// A door's bytes both ways between its line and the caller's, until the door ends, the caller
// goes or the time limit passes. The caller's side is the node's line (its encoding, watch and
// pace), seen through a small interface so that the pump knows nothing of the line's stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "board/doors/door_process.h"

namespace board {

class DoorCaller {
 public:
  virtual ~DoorCaller() = default;
  // Sends the door's bytes to the caller. False once the caller is gone or the line has ended.
  virtual bool send(std::span<const uint8_t> bytes) = 0;
  // True while earlier bytes still wait for the caller's line (a paced or slow line): the door
  // is then not read, and waits on its own full line, as on a modem.
  virtual bool behind() = 0;
  // Waits at most `timeoutMs` (-1: without limit) for the caller and appends what the caller
  // typed. False once the caller is gone or the line has ended (idle, stall, the node stopped).
  virtual bool receive(std::vector<uint8_t>& bytes, int64_t timeoutMs) = 0;
  // While `fd` is not -1, receive's wait also ends when `fd` is readable. False where the
  // caller's line cannot wait on it: the pump then waits in short slices.
  virtual bool wakeOn(int fd) {
    (void)fd;
    return false;
  }
  // True, with the new size, when the caller's window changed since the last call.
  virtual bool windowChanged(int& cols, int& rows) = 0;
  virtual int64_t nowMs() = 0;
};

enum class DoorEnd { Exited, CallerGone, TimeUp };

struct DoorOutcome {
  DoorEnd end = DoorEnd::Exited;
  int status = -1;  // the door's exit status, or 128 + the signal that ended it
};

// What the caller typed and the door has not read yet is kept up to this; the rest is dropped.
constexpr size_t kMaxDoorInputBytes = 4096;
// How long a door whose line closed may take to exit, and how long TERM waits before KILL.
constexpr int64_t kDoorGraceMs = 2000;

// Runs the door's line until it ends, waiting on the door's line, its end and the caller at
// once (the time limit the wait's bound); then everything the door started is ended (HUP,
// `graceMs`, TERM, `graceMs`, KILL) and reaped.
DoorOutcome PumpDoor(DoorProcess& door, DoorCaller& caller, const DoorTimeLimit& limit,
                     int64_t graceMs = kDoorGraceMs);

}  // namespace board
