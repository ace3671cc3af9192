// The question a node asks the caller's terminal at connect: two cursor position reports, one
// after a move to row 255, column 255 (the terminal stops at its last row and column: its window
// size) and one after U+FEFF (zero width in UTF-8, three glyphs in CP437: the column says which);
// where the encoding is settled, only the first. A pure state machine: time comes in as an
// argument, bytes in and out as values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/caller_line/transport.h"

namespace board {

enum class Encoding { Cp437, Utf8 };
const char* EncodingName(Encoding encoding);

struct PositionReport {
  int row = 0;
  int col = 0;
  bool operator==(const PositionReport&) const = default;
};

// Takes cursor position reports (ESC [ row ; col R) out of the caller's bytes; everything else
// goes on as it came. A report split over two reads is still found.
class ReportScanner {
 public:
  // Longer than any report: a sequence that grows past it is no report.
  static constexpr size_t kMaxReportBytes = 16;

  void scan(std::span<const uint8_t> bytes, std::vector<uint8_t>& keys,
            std::vector<PositionReport>& reports);
  // Hands on what is held back. With `onlyBare`, only a held ESC or ESC [ (a key the caller may
  // be waiting on; a report comes whole from the terminal), not a report's digits.
  void release(std::vector<uint8_t>& keys, bool onlyBare);

 private:
  std::vector<uint8_t> held_;
};

class TerminalProbe {
 public:
  // At most this long from the start for both answers; with the telnet negotiation before it,
  // a terminal that never answers waits about 2 s.
  static constexpr int64_t kTimeoutMs = 1500;
  // Save the cursor, the size question, the width question, erase the glyphs, restore.
  static constexpr std::string_view kQuestion =
      "\x1b[s\x1b[255;255H\x1b[6n\r\xef\xbb\xbf\x1b[6n\r\x1b[K\x1b[u";
  // Save the cursor, the size question, restore: no glyph is printed.
  static constexpr std::string_view kSizeQuestion = "\x1b[s\x1b[255;255H\x1b[6n\x1b[u";

  enum class State { AwaitingSize, AwaitingWidth, Answered, TimedOut };
  enum class Asks { SizeAndEncoding, Size };

  explicit TerminalProbe(int64_t startMs, Asks asks = Asks::SizeAndEncoding)
      : deadlineMs_(startMs + kTimeoutMs), asks_(asks) {}

  // What to send the terminal for a probe that asks `asks`.
  static constexpr std::string_view Question(Asks asks) {
    return asks == Asks::Size ? kSizeQuestion : kQuestion;
  }

  // A report arrived.
  void report(PositionReport report);
  // The time is now `nowMs`: past the deadline the probe ends unanswered.
  void tick(int64_t nowMs);

  State state() const { return state_; }
  bool done() const { return state_ == State::Answered || state_ == State::TimedOut; }
  // How long the probe may still wait at `nowMs`; 0 once done.
  int64_t waitMs(int64_t nowMs) const;
  // The window the size report gave, when it came.
  std::optional<WindowSize> window() const { return window_; }
  // UTF-8 when the width report came and the three bytes took less than three cells.
  Encoding encoding() const { return encoding_; }
  // Reports still expected: those that may come late and must not be read as keys.
  int reportsOutstanding() const;

 private:
  int64_t deadlineMs_;
  Asks asks_;
  State state_ = State::AwaitingSize;
  std::optional<WindowSize> window_;
  Encoding encoding_ = Encoding::Cp437;
};

}  // namespace board
