// The forms of Enter that callers' clients send: CR, CR LF, CR NUL (a telnet client's bare CR),
// and a lone LF (clients in the style of netcat). Each is one CR for the host, however the bytes
// are split between reads.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace board {

class EnterForms {
 public:
  // One byte from the caller: the byte the host sees, or nothing for the second half of an Enter.
  std::optional<uint8_t> fold(uint8_t byte);
  // Appends `bytes` to `out` with every form of Enter as one CR.
  void take(std::span<const uint8_t> bytes, std::deque<uint8_t>& out);

 private:
  bool afterCr_ = false;  // the last byte was a CR: an LF or NUL after it belongs to it
};

}  // namespace board
