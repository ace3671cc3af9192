// The board's figures as counters, counted from the lines of its event log: calls by transport,
// logins, refusals by reason, doors by door and end, bytes, login penalties, call ends. The
// table is shared by the server and its node processes (memory mapped before they fork), so
// each counts the lines it writes; a fixed number of series, keyed by family and labels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/log/logfmt_reader.h"

namespace board {

class BoardCounters {
 public:
  static constexpr size_t kSeries = 512;
  static constexpr size_t kKeyBytes = 160;
  struct Series {
    char key[kKeyBytes] = {};  // "family{labels}"; empty: free
    std::atomic<uint64_t> value{0};
  };
  struct Table {
    std::atomic<uint32_t> lock{0};
    std::atomic<uint64_t> dropped{0};  // counts that found no free series
    Series series[kSeries];
  };

  // A table shared with the processes forked after this call; null without memory for it.
  static std::unique_ptr<BoardCounters> Shared();
  // A table of this process's own (for tests and `stats`).
  static std::unique_ptr<BoardCounters> Private();
  ~BoardCounters();
  BoardCounters(const BoardCounters&) = delete;
  BoardCounters& operator=(const BoardCounters&) = delete;

  // Adds `n` to the series `family` with `labels` (already in the text's form, {a="b"}).
  void add(std::string_view family, std::string_view labels, uint64_t n);
  // Counts what one line of the log says.
  void count(const LogFields& line);
  // Every series with its value, in the order they came first.
  std::vector<std::pair<std::string, uint64_t>> series() const;
  uint64_t dropped() const { return table_->dropped; }

 private:
  BoardCounters(Table* table, bool shared) : table_(table), shared_(shared) {}
  Table* table_;
  bool shared_;
};

// A label's value as the text format writes it, quoted and escaped.
std::string LabelValue(std::string_view value);

// The text of the counters and of the nodes busy and free now: OpenMetrics (counter families
// named without their _total, "# EOF" at the end), or with `openMetrics` false Prometheus's
// older text format (0.0.4: each family named as its samples), for clients that ask for that.
std::string OpenMetricsText(const BoardCounters& counters, int busyNodes, int freeNodes,
                            bool openMetrics = true);

}  // namespace board
