/*
 * Separates cursor position reports from the caller's keys and turns them into a window size and
 * an encoding. ReportScanner holds bytes from an ESC on until they form a report or no longer can.
 * SetUpTerminal passes the reports to TerminalProbe::report(), which tells them apart only by
 * order, size first. tick() ends the wait at the deadline.
 */
#include "board/caller_line/terminal_probe.h"

#include <algorithm>

namespace board {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kMaxReportValue = 9999;

// Whether `held` (beginning with ESC) can still grow into a report, and whether it is one.
enum class Match { No, Partial, Whole };
Match MatchReport(const std::vector<uint8_t>& held, PositionReport& report) {
  if (held.size() < 2) return Match::Partial;
  if (held[1] != '[') return Match::No;
  int values[2] = {0, 0};
  int index = 0;
  bool digits = false;
  for (size_t i = 2; i < held.size(); ++i) {
    const uint8_t byte = held[i];
    if (byte >= '0' && byte <= '9') {
      // Capped at each digit, so a long run of digits cannot overflow the int.
      values[index] = std::min(values[index] * 10 + (byte - '0'), kMaxReportValue);
      digits = true;
    } else if (byte == ';' && index == 0 && digits) {
      index = 1;
      // The second number needs a digit of its own: ESC [ 5 ; R is no report.
      digits = false;
    } else if (byte == 'R' && index == 1 && digits && i + 1 == held.size()) {
      report = {values[0], values[1]};
      return Match::Whole;
    } else {
      return Match::No;
    }
  }
  return Match::Partial;
}

}  // namespace

const char* EncodingName(Encoding encoding) {
  return encoding == Encoding::Utf8 ? "utf8" : "cp437";
}

void ReportScanner::scan(std::span<const uint8_t> bytes, std::vector<uint8_t>& keys,
                         std::vector<PositionReport>& reports) {
  for (const uint8_t byte : bytes) {
    if (held_.empty()) {
      if (byte == kEsc)
        held_.push_back(byte);
      else
        keys.push_back(byte);
      continue;
    }
    if (byte == kEsc) {  // a new sequence: the one held was none
      keys.insert(keys.end(), held_.begin(), held_.end());
      held_.assign(1, byte);
      continue;
    }
    held_.push_back(byte);
    PositionReport report;
    const Match match = MatchReport(held_, report);
    if (match == Match::Whole) {
      reports.push_back(report);
      held_.clear();
    } else if (match == Match::No || held_.size() > kMaxReportBytes) {
      // A 17th byte that does not complete the report ends the holding too; what was held goes on
      // in its order.
      keys.insert(keys.end(), held_.begin(), held_.end());
      held_.clear();
    }
  }
}

void ReportScanner::release(std::vector<uint8_t>& keys, bool onlyBare) {
  if (onlyBare && held_.size() > 2) return;
  keys.insert(keys.end(), held_.begin(), held_.end());
  held_.clear();
}

// Once the probe is answered or timed out, a report changes nothing.
void TerminalProbe::report(PositionReport report) {
  if (report.row < 1 || report.col < 1) return;  // no position: not an answer to us
  if (state_ == State::AwaitingSize) {
    window_ = WindowSize{report.col, report.row};
    state_ = asks_ == Asks::Size ? State::Answered : State::AwaitingWidth;
  } else if (state_ == State::AwaitingWidth) {
    // From column 1: UTF-8 leaves the cursor there (or one cell on, for a terminal that shows
    // the character); CP437 moves it three cells.
    encoding_ = report.col <= 2 ? Encoding::Utf8 : Encoding::Cp437;
    state_ = State::Answered;
  }
}

void TerminalProbe::tick(int64_t nowMs) {
  // Only the state changes: a window that came before the deadline is kept, and the encoding stays
  // CP437.
  if (!done() && nowMs >= deadlineMs_) state_ = State::TimedOut;
}

int64_t TerminalProbe::waitMs(int64_t nowMs) const {
  if (done()) return 0;
  return std::max<int64_t>(0, deadlineMs_ - nowMs);
}

int TerminalProbe::reportsOutstanding() const {
  if (state_ == State::Answered) return 0;
  const int asked = asks_ == Asks::Size ? 1 : 2;
  // A probe that timed out with the size answered but not the width still expects 2 - 1 = 1
  // report.
  return window_ ? asked - 1 : asked;
}

}  // namespace board
