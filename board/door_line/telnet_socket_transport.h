// The caller's telnet line that a board hands its door as a socket (DOOR32.SYS comm type 2).
// The board has negotiated the line already, so the door negotiates nothing and answers
// nothing: telnet commands from the client are taken out of its input, a window size it reports
// (NAWS) is kept, and 0xFF in the output is doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/door_line/descriptor_transport.h"

namespace board {

// The client's side of a telnet line as a state machine: its data, and the window sizes it
// reports. Subnegotiations are held up to a cap; a longer one is dropped whole.
class TelnetInput {
 public:
  static constexpr size_t kMaxSubnegotiationBytes = 64;  // more than NAWS (4 bytes) needs

  // Appends the caller's data of `bytes` to `data`; the state carries over between calls.
  void take(std::span<const uint8_t> bytes, std::vector<uint8_t>& data);
  std::optional<WindowSize> window() const { return window_; }
  uint64_t windowReports() const { return windowReports_; }

 private:
  void endSubnegotiation();

  enum class State { Data, Iac, Option, Sb, SbIac };
  State state_ = State::Data;
  std::vector<uint8_t> sb_;  // the subnegotiation so far: its option, then its data
  bool sbOverflow_ = false;
  std::optional<WindowSize> window_;
  uint64_t windowReports_ = 0;
};

// The caller's data for a telnet line: each 0xFF doubled, appended to `line`.
void EscapeTelnetData(std::span<const uint8_t> bytes, std::vector<uint8_t>& line);

class TelnetSocketTransport : public DescriptorTransport {
 public:
  // `socket` is the board's, left open.
  TelnetSocketTransport(int socket, std::string peer) : DescriptorTransport(socket, socket, peer) {}

  std::optional<WindowSize> window() const override { return input_.window(); }
  uint64_t windowReports() const override { return input_.windowReports(); }

 protected:
  void encode(std::span<const uint8_t> bytes, std::vector<uint8_t>& line) override {
    EscapeTelnetData(bytes, line);
  }
  void decode(std::span<const uint8_t> bytes, std::vector<uint8_t>& data) override {
    input_.take(bytes, data);
  }

 private:
  TelnetInput input_;
};

}  // namespace board
