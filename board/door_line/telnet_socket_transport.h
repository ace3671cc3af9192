// The caller's telnet line that a board hands its door as a socket (DOOR32.SYS comm type 2).
// The board has negotiated the line already, so the door negotiates nothing and answers
// nothing: the telnet reader, silent, takes the client's telnet commands out of its input, keeps
// a window size it reports (NAWS) and doubles 0xFF in the output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/door_line/descriptor_transport.h"
#include "board/wire/telnet_reader.h"

namespace board {

class TelnetSocketTransport : public DescriptorTransport {
 public:
  // `socket` is the board's, left open.
  TelnetSocketTransport(int socket, std::string peer)
      : DescriptorTransport(socket, socket, std::move(peer)),
        telnet_(TelnetRole::Silent, [this](std::span<const uint8_t> line) { queue(line); }) {}

  std::optional<WindowSize> window() const override { return telnet_.window(); }
  uint64_t windowReports() const override { return telnet_.sizeReports(); }

 protected:
  void encode(std::span<const uint8_t> bytes) override { telnet_.send(bytes); }
  void decode(std::span<const uint8_t> bytes, std::vector<uint8_t>& data) override {
    telnet_.receive(bytes, data);
  }

 private:
  TelnetReader telnet_;
};

}  // namespace board
