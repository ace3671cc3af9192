#include "board/login/hash_gate.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace board {

namespace {

const HashGate* gateInUse = nullptr;

}  // namespace

HashGate::HashGate(int places, int64_t checkWaitMs)
    : id_(semget(IPC_PRIVATE, 1, IPC_CREAT | 0600)), owner_(getpid()), checkWaitMs_(checkWaitMs) {
  if (id_ < 0) throw std::system_error(errno, std::generic_category(), "semget");
  if (semctl(id_, 0, SETVAL, places < 1 ? 1 : places) != 0) {
    const int error = errno;
    semctl(id_, 0, IPC_RMID);
    throw std::system_error(error, std::generic_category(), "semctl");
  }
}

HashGate::~HashGate() {
  if (gateInUse == this) gateInUse = nullptr;
  if (getpid() == owner_) semctl(id_, 0, IPC_RMID);
}

bool HashGate::enter(int64_t timeoutMs) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const timespec wait = {static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    sembuf take = {0, -1, SEM_UNDO};
    if (semtimedop(id_, &take, 1, &wait) == 0) return true;
    if (errno != EINTR) return false;  // EAGAIN: the time is up; anything else: no gate
  }
}

void HashGate::leave() const {
  sembuf give = {0, 1, SEM_UNDO};
  while (semop(id_, &give, 1) != 0 && errno == EINTR) {
  }
}

void HashGate::Use(const HashGate* gate) {
  gateInUse = gate;
}

const HashGate* HashGate::InUse() {
  return gateInUse;
}

}  // namespace board
