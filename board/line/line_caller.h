// The caller's line of one node over any transport: the console's bytes go out through it, and
// the caller's bytes come in as the board's line input. A connection that ends is a hang-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "board/clock.h"
#include "board/console/console.h"
#include "board/input_driver.h"
#include "board/line/transport.h"

namespace board {

class LineCaller : public LineSink, public InputDriver {
 public:
  // After the last byte of the caller's, a poll of the empty line waits this long for more:
  // an escape sequence split over two TCP segments is still one key, and a lone Esc costs
  // the caller no more than this.
  static constexpr int64_t kLineLullMs = 60;

  explicit LineCaller(Transport& transport) : transport_(transport) {}
  ~LineCaller() override;
  LineCaller(const LineCaller&) = delete;
  LineCaller& operator=(const LineCaller&) = delete;

  Transport& transport() { return transport_; }
  bool connected() const { return transport_.connected(); }

  void send(std::span<const uint8_t> bytes) override;
  bool awaitInput(Board& board) override;
  bool idle(Board& board) override;
  void lineLull(Board& board) override;
  // Sends what the line holds back; done before every wait for the caller.
  void flush();
  // Waits up to `timeoutMs` (-1: without limit) for the caller's bytes and keeps them for the
  // board.
  void read(int64_t timeoutMs);

 private:
  using Steady = std::chrono::steady_clock;
  // Hands the caller's data to the board; false when there was none.
  bool deliver(Board& board);

  Transport& transport_;
  std::vector<uint8_t> pending_;
  Steady::time_point lastData_ = {};
};

}  // namespace board
