#include "board/door_line/telnet_socket_transport.h"

namespace board {

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;  // WILL, WONT, DO and DONT (251..254) name an option next
constexpr uint8_t kNaws = 31;

}  // namespace

void TelnetInput::take(std::span<const uint8_t> bytes, std::vector<uint8_t>& data) {
  for (const uint8_t byte : bytes) {
    switch (state_) {
      case State::Data:
        if (byte == kIac)
          state_ = State::Iac;
        else
          data.push_back(byte);
        break;
      case State::Iac:
        if (byte == kIac) {
          data.push_back(byte);  // an escaped 0xFF is the caller's
          state_ = State::Data;
        } else if (byte == kSb) {
          sb_.clear();
          sbOverflow_ = false;
          state_ = State::Sb;
        } else if (byte >= kWill) {
          state_ = State::Option;
        } else {
          state_ = State::Data;  // a command of its own (NOP, AYT, GA...): taken out
        }
        break;
      case State::Option:
        state_ = State::Data;  // the board negotiated the line; the door answers nothing
        break;
      case State::Sb:
        if (byte == kIac) {
          state_ = State::SbIac;
        } else if (sb_.size() < kMaxSubnegotiationBytes) {
          sb_.push_back(byte);
        } else {
          sbOverflow_ = true;
        }
        break;
      case State::SbIac:
        if (byte == kSe) {
          endSubnegotiation();
          state_ = State::Data;
        } else {
          // IAC IAC inside is a data byte of the subnegotiation; anything else is kept as the
          // client meant it, as far as the cap goes.
          if (sb_.size() < kMaxSubnegotiationBytes)
            sb_.push_back(byte);
          else
            sbOverflow_ = true;
          state_ = State::Sb;
        }
        break;
    }
  }
}

void TelnetInput::endSubnegotiation() {
  if (sbOverflow_ || sb_.size() != 5 || sb_[0] != kNaws) return;
  const int cols = sb_[1] << 8 | sb_[2];
  const int rows = sb_[3] << 8 | sb_[4];
  window_ = WindowSize{cols, rows};
  ++windowReports_;
}

void EscapeTelnetData(std::span<const uint8_t> bytes, std::vector<uint8_t>& line) {
  for (const uint8_t byte : bytes) {
    line.push_back(byte);
    if (byte == kIac) line.push_back(kIac);
  }
}

}  // namespace board
