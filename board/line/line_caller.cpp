#include "board/line/line_caller.h"

#include "board/board.h"

namespace board {

namespace {
constexpr size_t kFlushBytes = 8192;  // output held back at most, before a wait flushes it
}  // namespace

LineCaller::~LineCaller() { flush(); }

void LineCaller::send(std::span<const uint8_t> bytes) {
  transport_.write(bytes);
  if (transport_.queued() >= kFlushBytes) flush();
}

void LineCaller::flush() { transport_.flush(-1); }

void LineCaller::read(int64_t timeoutMs) {
  const size_t before = pending_.size();
  transport_.read(pending_, timeoutMs);
  if (pending_.size() != before) lastData_ = Steady::now();
}

bool LineCaller::deliver(Board& board) {
  if (pending_.empty()) return false;
  board.receiveLine(pending_);
  pending_.clear();
  return true;
}

bool LineCaller::awaitInput(Board& board) {
  flush();
  const uint64_t windowReports = transport_.windowReports();
  for (;;) {
    if (deliver(board)) return true;
    if (!connected()) return false;
    // A new window size wakes the host too, so that it can redraw for it.
    if (transport_.windowReports() != windowReports) return true;
    read(-1);
  }
}

bool LineCaller::idle(Board& board) {
  flush();
  if (deliver(board) || board.inputWaiting()) return true;
  if (!connected()) return false;
  read(kTimerTickMs);
  return deliver(board) || connected();
}

void LineCaller::lineLull(Board& board) {
  flush();
  if (deliver(board) || !connected()) return;
  const auto since =
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - lastData_).count();
  read(since < kLineLullMs ? kLineLullMs - since : 0);
  deliver(board);
}

}  // namespace board
