#include "board/line/line_caller.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "board/board.h"

namespace board {

namespace {
constexpr size_t kFlushBytes = 8192;  // bytes given to the transport before it is asked to send
constexpr int64_t kRetryMs = 10;      // how often a connection that takes no bytes is tried
}  // namespace

LineCaller::LineCaller(Transport& transport, LineOptions options, std::function<int64_t()> clockUs)
    : transport_(transport),
      lullMs_(options.lullMs),
      clockUs_(std::move(clockUs)),
      caller_(options.cols, options.rows) {
  if (options.paceBps > 0) pacer_.emplace(options.paceBps);
}

LineCaller::~LineCaller() {
  flush();
}

int64_t LineCaller::nowUs() const {
  if (clockUs_) return clockUs_();
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start_).count();
}

void LineCaller::send(std::span<const uint8_t> bytes) {
  if (leftOut_ || bytes.empty()) return;
  if (!stepOpen_ && held() > 0) {
    leftOut_ = true;  // the last step has not left yet: this one waits for the catch-up
    return;
  }
  stepOpen_ = true;
  caller_.feed(bytes);
  take(bytes);
}

void LineCaller::take(std::span<const uint8_t> bytes) {
  if (pacer_) {
    outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
    pumpLine();
    return;
  }
  transport_.write(bytes);
  if (transport_.queued() >= kFlushBytes) transport_.flush(0);
}

void LineCaller::pumpLine() {
  if (pacer_ && !outbox_.empty()) {
    const int64_t now = nowUs();
    const size_t n = pacer_->take(now, outbox_.size());
    if (n > 0) {
      // The pace counts what leaves: a conversion or the transport's escaping may add bytes.
      const size_t before = transport_.queued();
      transport_.write({outbox_.data(), n});
      const size_t written = transport_.queued() - std::min(before, transport_.queued());
      if (written > n) pacer_->charge(now, written - n);
      outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  if (transport_.queued() > 0) transport_.flush(0);
}

void LineCaller::pump(Board& board) {
  pumpLine();
  if (!leftOut_ || held() > 0 || !connected()) return;
  // Everything has left: the caller gets what changed since, from a settled console (its
  // pending move goes nowhere, as the steps left out did).
  board.console().flush();
  leftOut_ = false;
  const std::string bytes = caller_.catchUpTo(board.console().interpreter());
  take({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  pumpLine();
}

void LineCaller::stepEnds() {
  stepOpen_ = false;
  pumpLine();
}

void LineCaller::endStep(Board& board) {
  stepOpen_ = false;
  pump(board);
}

int64_t LineCaller::pumpWaitMs() const {
  if (pacer_ && !outbox_.empty())
    return std::max<int64_t>(1, (pacer_->waitUs(nowUs(), outbox_.size()) + 999) / 1000);
  if (transport_.queued() > 0) return kRetryMs;
  return -1;
}

void LineCaller::flush() {
  while (pacer_ && !outbox_.empty() && connected()) {
    pumpLine();
    if (!outbox_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(pumpWaitMs()));
  }
  transport_.flush(-1);
}

void LineCaller::read(int64_t timeoutMs) {
  const size_t before = pending_.size();
  transport_.read(pending_, timeoutMs);
  if (pending_.size() != before) lastDataUs_ = nowUs();
}

bool LineCaller::deliver(Board& board) {
  if (pending_.empty()) return false;
  board.receiveLine(pending_);
  pending_.clear();
  return true;
}

bool LineCaller::awaitInput(Board& board) {
  endStep(board);
  const uint64_t windowReports = transport_.windowReports();
  for (;;) {
    if (deliver(board)) return true;
    if (!connected()) return false;
    // A new window size wakes the host too, so that it can redraw for it.
    if (transport_.windowReports() != windowReports) return true;
    read(pumpWaitMs());
    pump(board);
  }
}

bool LineCaller::idle(Board& board) {
  endStep(board);
  if (deliver(board) || board.inputWaiting()) return true;
  if (!connected()) return false;
  const int64_t wait = pumpWaitMs();
  read(wait < 0 ? kTimerTickMs : std::min(wait, kTimerTickMs));
  pump(board);
  return deliver(board) || connected();
}

void LineCaller::lineLull(Board& board) {
  endStep(board);
  if (deliver(board) || !connected()) return;
  const int64_t since = lastDataUs_ ? (nowUs() - *lastDataUs_) / 1000 : lullMs_;
  read(since < lullMs_ ? lullMs_ - since : 0);
  pump(board);
  deliver(board);
}

}  // namespace board
