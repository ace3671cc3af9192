// Penalties for failed logins, per name and address: each failure of a name from an address
// makes the next try of that name from that address wait longer (a growing delay), while the
// same name from any other address waits nothing, so a guesser cannot lock the real user out.
// The table is shared by a server's node processes (memory mapped before they fork) and holds a
// fixed number of entries, keyed by a salted hash: no name is kept. Time enters as an argument.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace board {

// The wait before the next try after `failures` failures in a row: none for the first (the
// login's own second), then 2, 4, 8 ... seconds, at most a minute.
int64_t PenaltyMs(uint32_t failures);

class LoginPenalties {
 public:
  struct Slot {
    uint64_t key = 0;  // 0: free
    uint32_t failures = 0;
    int64_t lastFailureMs = 0;
  };
  struct Table {
    std::atomic<uint32_t> lock{0};  // a spin lock: a slot's update takes a moment
    uint64_t salt = 0;
    Slot slots[4096];
  };
  // Failures older than this are forgotten.
  static constexpr int64_t kForgetMs = 15 * 60 * 1000;

  explicit LoginPenalties(Table& table) : table_(table) {}

  // How long a try of `name` from `address` (as the limits count it) must still wait at `nowMs`.
  int64_t waitMs(std::string_view name, std::string_view address, int64_t nowMs);
  // A failed try: returns the failures in a row so far.
  uint32_t failed(std::string_view name, std::string_view address, int64_t nowMs);
  // A login that succeeded clears the name's count from that address.
  void succeeded(std::string_view name, std::string_view address);

  // A table shared with the processes forked after this call, with a random salt; null when
  // the system gives no memory for it. Made once per process.
  static LoginPenalties* Shared();

 private:
  uint64_t key(std::string_view name, std::string_view address) const;
  // The slot of `key`, or (`claim`) a free, stale or the oldest slot of its probe run.
  Slot* find(uint64_t key, int64_t nowMs, bool claim);
  void lock();
  void unlock();

  Table& table_;
};

}  // namespace board
