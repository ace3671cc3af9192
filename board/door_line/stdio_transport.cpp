#include "board/door_line/stdio_transport.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace board {

namespace {

std::atomic<uint64_t> windowSignals{0};

void OnWindowChange(int) {
  windowSignals.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

StdioTransport::StdioTransport() : DescriptorTransport(STDIN_FILENO, STDOUT_FILENO, "stdio") {
  termios mode = {};
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0) {
    saved_ = mode;
    // Every byte as typed, nothing echoed, no signal keys, output as sent.
    cfmakeraw(&mode);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  // No SA_RESTART: a wait for the caller ends at a window change, which is then read.
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnWindowChange;
  sigaction(SIGWINCH, &action, nullptr);
  windowSignals_ = windowSignals.load();
  readWindow();
}

StdioTransport::~StdioTransport() {
  flush(kCloseFlushMs);
  if (saved_) tcsetattr(STDIN_FILENO, TCSADRAIN, &*saved_);
  signal(SIGWINCH, SIG_DFL);
}

void StdioTransport::afterRead() {
  const uint64_t signals = windowSignals.load();
  if (signals == windowSignals_) return;
  windowSignals_ = signals;
  readWindow();
}

void StdioTransport::readWindow() {
  winsize size = {};
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      const WindowSize window{size.ws_col, size.ws_row};
      if (window_ != window) {
        window_ = window;
        ++windowReports_;
      }
      return;
    }
  }
}

}  // namespace board
