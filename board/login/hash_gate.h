// A limit on the password checks that run at once among a server's node processes. Each check
// takes 64 MiB for a moment, so callers logging in together (bots at every node) must not add
// up to more memory than the machine has: beyond the gate's places, a check waits its turn.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace board {

class HashGate {
 public:
  // A gate of `places` checks at once, shared with the processes forked after it (a System V
  // semaphore: when a process dies mid-check, the kernel gives its place back). A check waits
  // at most `checkWaitMs` for its place. Throws std::system_error when the system has no
  // semaphore to give.
  explicit HashGate(int places, int64_t checkWaitMs = 30000);
  // Removes the semaphore, in the process that made it.
  ~HashGate();
  HashGate(const HashGate&) = delete;
  HashGate& operator=(const HashGate&) = delete;

  // Takes a place, waiting at most `timeoutMs`; false when none came free.
  bool enter(int64_t timeoutMs) const;
  void leave() const;
  int64_t checkWaitMs() const { return checkWaitMs_; }

  // The gate that this process's password checks go through from now on; null: none.
  static void Use(const HashGate* gate);
  static const HashGate* InUse();

 private:
  int id_;
  pid_t owner_;
  int64_t checkWaitMs_;
};

}  // namespace board
