// The caller's line that a board hands the lightbar run as a door, as its drop file names it:
// comm type 2, the inherited telnet socket of the handle; comm type 0, standard input and output.
// And the bound of the caller's time left on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/dropfile/drop_file.h"
#include "board/line/transport.h"

namespace app {

// The caller's transport. Throws Failure (one line) when the drop file names a line the door
// cannot take: a handle that is no open socket, a serial port.
std::unique_ptr<board::Transport> OpenDoorLine(const board::DropInfo& info);

// A transport whose caller has until a deadline: from then on it is gone, after one line that
// says so. `clock` gives steady milliseconds.
class TimeLimitedTransport : public board::Transport {
 public:
  static constexpr std::string_view kTimeUpText = "\r\n\x1b[0mYour time is up.\r\n";

  TimeLimitedTransport(board::Transport& inner, int64_t deadlineMs, std::function<int64_t()> clock);

  bool timeUp() const { return timeUp_; }

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override { return inner_.flush(timeoutMs); }
  size_t queued() const override { return inner_.queued(); }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool connected() const override;
  void hangUp() override { inner_.hangUp(); }
  std::optional<board::WindowSize> window() const override { return inner_.window(); }
  uint64_t windowReports() const override { return inner_.windowReports(); }
  std::optional<std::string> terminalType() const override { return inner_.terminalType(); }
  std::string peer() const override { return inner_.peer(); }

 private:
  // True once the deadline has passed; the first time, the caller is told.
  bool expired() const;

  board::Transport& inner_;
  int64_t deadlineMs_;
  std::function<int64_t()> clock_;
  mutable bool timeUp_ = false;
};

}  // namespace app
