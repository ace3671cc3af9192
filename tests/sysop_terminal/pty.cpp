/*
 * Keeps the master side of a pseudo terminal open and drains it on a background thread, which
 * appends to output_ under mutex_ and wakes takeOutput(). What type() writes to the master becomes
 * input on the slave. The reader runs until stop_ is set; the destructor and hangUp() both join it
 * before they close the descriptor it polls.
 */
#include "sysop_terminal/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace test {

Pty::Pty(int cols, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo terminal");
  slavePath_ = ptsname(master_);
  winsize size = {};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
  reader_ = std::thread([this] { readLoop(); });
}

Pty::~Pty() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (master_ >= 0) close(master_);
}

void Pty::readLoop() {
  while (!stop_) {
    pollfd fd = {master_, POLLIN, 0};
    if (master_ < 0 || poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    // A failed read does not end the loop: the master can report an error while nobody has the
    // slave open, and become readable again after a later open.
    if (n <= 0) continue;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<size_t>(n));
    arrived_.notify_all();
  }
}

void Pty::type(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot type on the pseudo terminal");
}

std::string Pty::takeOutput() {
  // A mark written on the terminal after the output comes out behind all of it.
  const std::string mark = "<pty-mark-" + std::to_string(++marks_) + ">";
  const int slave = open(slavePath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (slave < 0 || write(slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
    throw std::runtime_error("cannot write on the pseudo terminal");
  close(slave);
  std::unique_lock lock(mutex_);
  // The time only bounds a failure.
  if (!arrived_.wait_for(lock, std::chrono::seconds(10),
                         [&] { return output_.find(mark) != std::string::npos; }))
    throw std::runtime_error("the pseudo terminal's output did not come");
  // With "abc<pty-mark-1>de" in output_, this returns "abc", erases 3 + 12 characters and leaves
  // "de" for the next call.
  std::string taken = output_.substr(0, output_.find(mark));
  output_.erase(0, taken.size() + mark.size());
  return taken;
}

void Pty::hangUp() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  close(master_);
  // Keeps the destructor from closing the descriptor a second time.
  master_ = -1;
}

}  // namespace test
