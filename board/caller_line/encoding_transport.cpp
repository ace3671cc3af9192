/*
 * Sits between the host and the connection: write converts outgoing bytes, while read passes
 * incoming ones through take, which removes late position reports before converting the rest. The
 * scanner and the codecs are members, used across calls.
 */
#include "board/caller_line/encoding_transport.h"

#include <algorithm>

namespace board {

void EncodingTransport::unread(std::span<const uint8_t> bytes) {
  early_.insert(early_.end(), bytes.begin(), bytes.end());
}

void EncodingTransport::write(std::span<const uint8_t> bytes) {
  if (encoding_ == Encoding::Cp437) {
    inner_.write(bytes);
    return;
  }
  out_.clear();
  writer_.convert(bytes, out_);
  if (!out_.empty()) inner_.write(out_);
}

void EncodingTransport::read(std::vector<uint8_t>& data, int64_t timeoutMs) {
  if (!early_.empty()) {
    // The swap empties early_, so these bytes are handed on only once.
    std::vector<uint8_t> early;
    early.swap(early_);
    take(early, data);
    // There may already be keys to return, so the read below only picks up what is there and does
    // not wait.
    timeoutMs = 0;
  }
  raw_.clear();
  inner_.read(raw_, timeoutMs);
  take(raw_, data);
}

void EncodingTransport::take(std::span<const uint8_t> raw, std::vector<uint8_t>& data) {
  std::vector<uint8_t> keys;
  if (lateReports_ > 0) {
    std::vector<PositionReport> reports;
    scanner_.scan(raw, keys, reports);
    scanner_.release(keys, true);  // a lone Esc is the caller's key at once
    // One read may bring more reports than were still expected; the count stops at zero.
    lateReports_ = std::max(0, lateReports_ - static_cast<int>(reports.size()));
    // Later reads bypass the scanner, so whatever it still holds must come out now, ahead of their
    // bytes.
    if (lateReports_ == 0) scanner_.release(keys, false);
  } else {
    keys.assign(raw.begin(), raw.end());
  }
  if (encoding_ == Encoding::Cp437)
    data.insert(data.end(), keys.begin(), keys.end());
  else
    reader_.convert(keys, data);
}

}  // namespace board
