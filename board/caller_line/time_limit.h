// A caller's time left as a transport over the transport: until the deadline it is the line as
// it is; from then on the caller is gone, after one line that says so. The time is the clock's
// (steady milliseconds), so that a test drives it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/caller_line/transport.h"

namespace board {

class TimeLimitedTransport : public Transport {
 public:
  static constexpr std::string_view kTimeUpText = "\r\n\x1b[0mYour time is up.\r\n";

  TimeLimitedTransport(Transport& inner, int64_t deadlineMs, std::function<int64_t()> clock);

  bool timeUp() const { return timeUp_; }

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override { return inner_.flush(timeoutMs); }
  size_t queued() const override { return inner_.queued(); }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool wakeOn(int fd) override { return inner_.wakeOn(fd); }
  bool connected() const override;
  void hangUp() override { inner_.hangUp(); }
  std::optional<WindowSize> window() const override { return inner_.window(); }
  uint64_t windowReports() const override { return inner_.windowReports(); }
  std::optional<std::string> terminalType() const override { return inner_.terminalType(); }
  std::string peer() const override { return inner_.peer(); }
  size_t unsentBytes() const override { return inner_.unsentBytes(); }
  std::optional<PeerWindow> peerWindow() const override { return inner_.peerWindow(); }

 private:
  // True once the deadline has passed; the first time, the caller is told.
  bool expired() const;

  Transport& inner_;
  int64_t deadlineMs_;
  std::function<int64_t()> clock_;
  mutable bool timeUp_ = false;
};

}  // namespace board
