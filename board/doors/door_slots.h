// How many nodes may run a door at once, across the node processes: a door of N nodes has N
// lock files, STATE/doors/NAME.1.lock to NAME.N.lock, and a node runs it while it holds the
// lock (flock) of one. The kernel lets a lock go when its holder ends, however it ends, so a
// crashed node never keeps a slot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace board {

class DoorSlot {
 public:
  // The first free slot of `door` (1 to `nodes`) under `stateDir`/doors (made 0700), or nothing
  // when every slot is held. Throws std::runtime_error when the lock files cannot be made.
  static std::optional<DoorSlot> Take(const std::filesystem::path& stateDir,
                                      const std::string& door, int nodes);
  DoorSlot(DoorSlot&& other) noexcept;
  DoorSlot& operator=(DoorSlot&& other) noexcept;
  DoorSlot(const DoorSlot&) = delete;
  DoorSlot& operator=(const DoorSlot&) = delete;
  ~DoorSlot();
  int number() const { return number_; }

 private:
  DoorSlot(int fd, int number) : fd_(fd), number_(number) {}
  int fd_ = -1;  // close-on-exec: a door never holds its own slot
  int number_ = 0;
};

}  // namespace board
