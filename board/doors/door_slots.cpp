// The door's node limit as one lock file per slot.
#include "board/doors/door_slots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "board/dropfile/drop_file.h"

namespace board {

// Claims one of a door's slots with a non-blocking flock on its numbered files, trying 1 upwards
// and passing over those held elsewhere. The open descriptor is the slot: moves hand it on, and
// closing it gives the slot back. The files themselves stay, so that all nodes lock the same ones.
std::optional<DoorSlot> DoorSlot::Take(const std::filesystem::path& stateDir,
                                       const std::string& door, int nodes) {
  const std::filesystem::path dir = stateDir / "doors";
  MakePrivateDirectory(dir);
  for (int number = 1; number <= nodes; ++number) {
    const std::filesystem::path path = dir / (door + "." + std::to_string(number) + ".lock");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
      throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    int locked = -1;
    do {
      locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return DoorSlot(fd, number);
    // Kept before close(), which may overwrite errno; EWOULDBLOCK means the slot is held, so the
    // next is tried.
    const int why = errno;
    close(fd);
    if (why != EWOULDBLOCK)
      throw std::runtime_error("cannot lock " + path.string() + ": " + std::strerror(why));
  }
  return std::nullopt;
}

DoorSlot::DoorSlot(DoorSlot&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), number_(other.number_) {}

DoorSlot& DoorSlot::operator=(DoorSlot&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    // The -1 left in `other` keeps its destructor from closing the descriptor moved here.
    fd_ = std::exchange(other.fd_, -1);
    number_ = other.number_;
  }
  return *this;
}

DoorSlot::~DoorSlot() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace board
