#include "board/wire/subnegotiation_filter.h"

#include <algorithm>

namespace board {

namespace {
constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
}  // namespace

bool SubnegotiationFilter::kept(uint8_t option) const {
  return std::find(keptOptions_.begin(), keptOptions_.end(), option) != keptOptions_.end();
}

void SubnegotiationFilter::command(uint8_t byte, std::vector<uint8_t>& out) {
  if (byte == kSb) {  // held back until the option byte says whether it goes on
    state_ = State::SbOption;
    return;
  }
  out.push_back(kIac);
  out.push_back(byte);
  // WILL, WONT, DO, DONT: one option byte follows, whatever its value.
  command_ = byte;
  state_ = byte >= kWill && byte <= kDont ? State::Option : State::Data;
}

void SubnegotiationFilter::filter(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  for (const uint8_t byte : in) {
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Iac;
        } else {
          out.push_back(byte);
        }
        break;
      case State::Iac:
        command(byte, out);
        break;
      case State::Option:
        out.push_back(byte);
        state_ = State::Data;
        if (observer_) observer_(command_, byte);
        break;
      case State::SbOption:
        keep_ = kept(byte);
        length_ = 0;
        if (keep_) out.insert(out.end(), {kIac, kSb, byte});
        state_ = State::SbData;
        break;
      case State::SbData:
        if (byte == kIac) {
          state_ = State::SbIac;
        } else if (keep_ && length_ < kMaxSubnegotiationBytes) {
          out.push_back(byte);
          ++length_;
        }
        break;
      case State::SbIac:
        if (byte == kSe) {
          if (keep_) out.insert(out.end(), {kIac, kSe});
          state_ = State::Data;
        } else if (byte == kIac) {  // an escaped 0xFF inside the subnegotiation
          if (keep_ && length_ < kMaxSubnegotiationBytes) {
            out.insert(out.end(), {kIac, kIac});
            ++length_;
          }
          state_ = State::SbData;
        } else {
          // Any other command ends the subnegotiation, as the library reads it, and is a
          // command of its own.
          if (keep_) out.insert(out.end(), {kIac, kSe});
          command(byte, out);
        }
        break;
    }
  }
}

}  // namespace board
