// Refusals, logged so that a flood keeps the log small: the first refusal of an address in a
// window is logged whole, the others of that window are counted and summed up in one line
// when it ends. Time enters as an argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/log/event_log.h"

namespace board {

class RefusalLog {
 public:
  // Addresses past `maxAddresses` in one window share one count, named "other".
  explicit RefusalLog(int64_t windowMs = 60000, size_t maxAddresses = 4096)
      : windowMs_(windowMs), maxAddresses_(maxAddresses) {}

  // A refusal of `address` (as the limits count it) for `reason`: `line` when it is the first of
  // the address's window, otherwise nothing (it is counted).
  std::optional<LogLine> refused(const std::string& address, const std::string& reason,
                                 LogLine line, int64_t nowMs);
  // The summaries of windows that ended by `nowMs`, one line per address that had refusals
  // left unlogged: event=refused-summary address=A count=N seconds=S reasons=R:N,...
  std::vector<LogLine> due(int64_t nowMs);
  // When the next window ends; -1: none is open.
  int64_t nextDueMs() const;
  size_t tracked() const { return windows_.size(); }

 private:
  struct Window {
    int64_t startMs = 0;
    uint64_t unlogged = 0;
    std::map<std::string, uint64_t> reasons;  // of the unlogged ones
  };
  LogLine summary(const std::string& address, const Window& window) const;

  int64_t windowMs_;
  size_t maxAddresses_;
  std::map<std::string, Window> windows_;
};

}  // namespace board
