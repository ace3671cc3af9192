// A caller on a telnet connection: the line's output goes through the telnet layer to the socket,
// and the caller's keys come from it. A closed connection is a hang-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "board/clock.h"
#include "board/console/console.h"
#include "board/input_driver.h"
#include "board/telnet/telnet_line.h"

namespace board {

class TelnetCaller : public LineSink, public InputDriver {
 public:
  // After the last byte of the caller's, a poll of the empty line waits this long for more:
  // an escape sequence split over two TCP segments is still one key, and a lone Esc costs
  // the caller no more than this.
  static constexpr int64_t kLineLullMs = 60;

  // Takes the connected socket; closes it when done.
  explicit TelnetCaller(int socket);
  ~TelnetCaller() override;
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  // Asks for character mode and the window size; waits up to `timeoutMs` for the size.
  void negotiate(int64_t timeoutMs);
  const TelnetLine& telnet() const { return telnet_; }
  bool connected() const { return !closed_; }

  void send(std::span<const uint8_t> bytes) override;
  bool awaitInput(Board& board) override;
  bool idle(Board& board) override;
  void lineLull(Board& board) override;
  // Sends what the line holds back; done before every wait for the caller.
  void flush();

 private:
  using Steady = std::chrono::steady_clock;
  // Waits up to `timeoutMs` (-1: without limit) for bytes from the socket and takes them.
  void read(int64_t timeoutMs);
  // Hands the caller's data to the board; false when there was none.
  bool deliver(Board& board);

  int socket_;
  TelnetLine telnet_;
  std::vector<uint8_t> out_;
  std::vector<uint8_t> pending_;
  bool closed_ = false;
  Steady::time_point lastData_ = {};
};

}  // namespace board
