#include "board/log/refusal_log.h"

namespace board {

namespace {
constexpr const char* kOther = "other";
}  // namespace

std::optional<LogLine> RefusalLog::refused(const std::string& address, const std::string& reason,
                                           LogLine line, int64_t nowMs) {
  auto it = windows_.find(address);
  if (it != windows_.end() && nowMs - it->second.startMs >= windowMs_) {
    // The window ended without a call of due(): a refusal starts the next one anyway.
    if (it->second.unlogged == 0) {
      windows_.erase(it);
      it = windows_.end();
    }
  }
  if (it == windows_.end()) {
    if (windows_.size() < maxAddresses_ || address == kOther) {
      windows_[address] = {nowMs, 0, {}};
      return line;
    }
    it = windows_.try_emplace(kOther, Window{nowMs, 0, {}}).first;
  }
  ++it->second.unlogged;
  ++it->second.reasons[reason];
  return std::nullopt;
}

std::vector<LogLine> RefusalLog::due(int64_t nowMs) {
  std::vector<LogLine> lines;
  std::erase_if(windows_, [&](const auto& item) {
    if (nowMs - item.second.startMs < windowMs_) return false;
    if (item.second.unlogged > 0) lines.push_back(summary(item.first, item.second));
    return true;
  });
  return lines;
}

int64_t RefusalLog::nextDueMs() const {
  int64_t next = -1;
  for (const auto& [address, window] : windows_)
    if (next < 0 || window.startMs + windowMs_ < next) next = window.startMs + windowMs_;
  return next;
}

LogLine RefusalLog::summary(const std::string& address, const Window& window) const {
  std::string reasons;
  for (const auto& [reason, count] : window.reasons)
    reasons += (reasons.empty() ? "" : ",") + reason + ":" + std::to_string(count);
  return LogLine("refused-summary")
      .add("address", address)
      .add("count", window.unlogged)
      .addSeconds("seconds", static_cast<double>(windowMs_) / 1000.0)
      .add("reasons", reasons);
}

}  // namespace board
