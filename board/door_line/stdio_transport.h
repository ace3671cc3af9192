// The caller's line on the door's standard input and output (DOOR32.SYS comm type 0): a pty the
// board made for the door, or a pipe. A terminal is put in raw mode for the door's time and
// given back as it was; its window size is read from it, again on each SIGWINCH. A pipe has no
// window and is taken as it is.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

#include "board/door_line/descriptor_transport.h"

namespace board {

class StdioTransport : public DescriptorTransport {
 public:
  StdioTransport();
  ~StdioTransport() override;

  std::optional<WindowSize> window() const override { return window_; }
  uint64_t windowReports() const override { return windowReports_; }

 protected:
  void afterRead() override;

 private:
  void readWindow();

  std::optional<termios> saved_;  // the terminal's mode before, when standard input is one
  std::optional<WindowSize> window_;
  uint64_t windowReports_ = 0;
  uint64_t windowSignals_ = 0;  // the SIGWINCHes already looked at
};

}  // namespace board
