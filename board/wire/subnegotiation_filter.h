// The caller's bytes on their way into libtelnet. Subnegotiations of options this host did not
// ask for are dropped whole, and those it did ask for are cut at a cap, so that the library
// never buffers more than the cap. (libtelnet grows its buffer up to 16 KiB and then hands the
// rest of an oversized subnegotiation on as data, that is, as the caller's keys; and it starts
// decompressing the input on a COMPRESS2 subnegotiation that nobody negotiated.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace board {

class SubnegotiationFilter {
 public:
  // More than NAWS (4 bytes) ever needs.
  static constexpr size_t kMaxSubnegotiationBytes = 64;

  explicit SubnegotiationFilter(std::vector<uint8_t> keptOptions)
      : keptOptions_(std::move(keptOptions)) {}

  // Appends to `out` what the library may see of `in`; the state carries over between calls.
  void filter(std::span<const uint8_t> in, std::vector<uint8_t>& out);
  // Told of every WILL, WONT, DO and DONT that passes (the library reports no refusal of an
  // option that it asked for).
  void onNegotiation(std::function<void(uint8_t command, uint8_t option)> observer) {
    observer_ = std::move(observer);
  }

 private:
  // The byte after an IAC outside a subnegotiation.
  void command(uint8_t byte, std::vector<uint8_t>& out);
  bool kept(uint8_t option) const;

  enum class State { Data, Iac, Option, SbOption, SbData, SbIac };
  std::vector<uint8_t> keptOptions_;
  std::function<void(uint8_t, uint8_t)> observer_;
  State state_ = State::Data;
  uint8_t command_ = 0;  // the negotiation whose option byte comes next
  bool keep_ = false;    // the current subnegotiation goes on to the library
  size_t length_ = 0;    // its data bytes so far
};

}  // namespace board
