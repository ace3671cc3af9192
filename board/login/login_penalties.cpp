#include "board/login/login_penalties.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <new>

namespace board {

namespace {

constexpr size_t kProbe = 8;  // slots looked at from a key's place
constexpr int64_t kMaxWaitMs = 60000;

uint64_t Fnv(uint64_t hash, std::string_view bytes, bool lower) {
  for (const char c : bytes) {
    const auto byte =
        static_cast<unsigned char>(lower ? std::tolower(static_cast<unsigned char>(c)) : c);
    hash = (hash ^ byte) * 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

int64_t PenaltyMs(uint32_t failures) {
  if (failures <= 1) return 0;
  if (failures >= 8) return kMaxWaitMs;
  return std::min<int64_t>(kMaxWaitMs, int64_t{1000} << (failures - 1));
}

uint64_t LoginPenalties::key(std::string_view name, std::string_view address) const {
  uint64_t hash = 0xcbf29ce484222325ULL ^ table_.salt;
  hash = Fnv(hash, name, true);  // names are told apart without regard to case
  hash = Fnv(hash, std::string_view("\0", 1), false);
  hash = Fnv(hash, address, false);
  return hash == 0 ? 1 : hash;
}

LoginPenalties::Slot* LoginPenalties::find(uint64_t wanted, int64_t nowMs, bool claim) {
  constexpr size_t kSlots = sizeof table_.slots / sizeof table_.slots[0];
  Slot* spare = nullptr;
  bool spareStale = false;
  for (size_t i = 0; i < kProbe; ++i) {
    Slot& slot = table_.slots[(wanted + i) % kSlots];
    const bool stale = slot.key == 0 || nowMs - slot.lastFailureMs >= kForgetMs;
    if (slot.key == wanted && !stale) return &slot;
    if (!claim) continue;
    if (stale) {
      if (!spareStale) spare = &slot;
      spareStale = true;
    } else if (!spareStale && (!spare || slot.lastFailureMs < spare->lastFailureMs)) {
      spare = &slot;  // the oldest entry of the run gives way
    }
  }
  if (spare) *spare = {wanted, 0, nowMs};
  return spare;
}

int64_t LoginPenalties::waitMs(std::string_view name, std::string_view address, int64_t nowMs) {
  lock();
  const Slot* slot = find(key(name, address), nowMs, false);
  const int64_t wait =
      slot ? std::max<int64_t>(0, slot->lastFailureMs + PenaltyMs(slot->failures) - nowMs) : 0;
  unlock();
  return wait;
}

uint32_t LoginPenalties::failed(std::string_view name, std::string_view address, int64_t nowMs) {
  lock();
  Slot* slot = find(key(name, address), nowMs, true);
  uint32_t failures = 0;
  if (slot) {
    failures = ++slot->failures;
    slot->lastFailureMs = nowMs;
  }
  unlock();
  return failures;
}

void LoginPenalties::succeeded(std::string_view name, std::string_view address) {
  lock();
  if (Slot* slot = find(key(name, address), INT64_MIN / 2, false)) *slot = {};
  unlock();
}

void LoginPenalties::lock() {
  uint32_t free = 0;
  while (!table_.lock.compare_exchange_weak(free, 1, std::memory_order_acquire)) {
    free = 0;
    sched_yield();
  }
}

void LoginPenalties::unlock() {
  table_.lock.store(0, std::memory_order_release);
}

LoginPenalties* LoginPenalties::Shared() {
  static LoginPenalties* shared = []() -> LoginPenalties* {
    void* memory =
        mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    Table* table = new (memory) Table();
    if (getrandom(&table->salt, sizeof table->salt, 0) != sizeof table->salt) table->salt = 0;
    return new LoginPenalties(*table);
  }();
  return shared;
}

}  // namespace board
