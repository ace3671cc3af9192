#include "board/caller_line/line_stream.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "board/board.h"
#include "board/caller_input/mouse_report.h"
#include "board/caller_input/terminal_keys.h"

namespace board {

namespace {
constexpr size_t kFlushBytes = 8192;  // bytes given to the transport before it is asked to send
constexpr int64_t kRetryMs = 10;      // how often a connection that takes no bytes is tried
// Bytes the kernel may hold for a caller before the line counts as behind: less than one
// highlight's move, so that keys typed ahead of a slow reader cost one catch-up, not every step.
constexpr size_t kLittleUnsent = 64;
// The caller's side holds more than this of its receive window unread before the line counts as
// behind (the window's 1/32, at least kLittleUnsent): a fast reader's window, offered again only
// once enough of it is free, may stay short by a step or so after the step was read.
constexpr size_t kPeerWindowShare = 32;
// A window that is not offered again says nothing of the caller's reading once nothing more is
// sent: it holds the catch-up back only while the caller types, and this long after their last
// bytes.
constexpr int64_t kPeerWindowTrustMs = 200;
// A caller who types on and reads nothing would otherwise get nothing at all (and never show as
// stalled): the window holds steps back at most this long, then not again until it opens.
constexpr int64_t kPeerWindowHoldMs = 1000;
constexpr uint8_t kCtrlL = 0x0C;

// The shorter of two waits, each -1 for none.
int64_t Sooner(int64_t a, int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}
}  // namespace

LineStream::LineStream(Transport& transport, LineOptions options, std::function<int64_t()> clockUs)
    : transport_(transport),
      lullMs_(options.lullMs),
      clockUs_(std::move(clockUs)),
      cols_(options.cols),
      rows_(options.rows),
      erasesInColour_(options.erasesInColour),
      mirror_(options.cols, options.rows, options.erasesInColour) {
  if (options.paceBps > 0) pacer_.emplace(options.paceBps);
  // A short window's first paint clears what the caller's terminal showed before.
  if (WindowClips(options.window, cols_, rows_)) mirror_.setWindow(options.window);
}

LineStream::~LineStream() {
  flush();
}

int64_t LineStream::nowUs() const {
  if (clockUs_) return clockUs_();
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start_).count();
}

void LineStream::send(std::span<const uint8_t> bytes) {
  if (leftOut_ || bytes.empty()) return;
  if (!stepOpen_ && stepWaits()) {
    leftOut_ = true;  // the last step has not left, or keys wait: this one waits for the catch-up
    return;
  }
  stepOpen_ = true;
  mirror_.feed(bytes);
  take(bytes);
}

void LineStream::sendMode(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (!leftOut_ && (stepOpen_ || !stepWaits())) {
    send(bytes);
    return;
  }
  // The step waits for the catch-up, which redraws cells, not modes: the mode goes ahead of it.
  leftOut_ = true;
  mirror_.feed(bytes);
  take(bytes);
}

void LineStream::overlay(std::string_view bytes) {
  mirror_.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  WriteText(transport_, bytes);
}

void LineStream::take(std::span<const uint8_t> bytes) {
  if (pacer_) {
    outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
    pumpLine();
    return;
  }
  transport_.write(bytes);
  if (transport_.queued() >= kFlushBytes) transport_.flush(0);
}

void LineStream::pumpLine() {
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

void LineStream::pump(Board& board) {
  pumpLine();
  if (!leftOut_ || held() > 0 || peerFull() || keyWaiting() || !connected()) return;
  // Everything has left and the keys typed ahead are used up: the caller gets what changed since.
  catchUp(board);
}

void LineStream::finish(Board& board) {
  if (leftOut_ && connected()) catchUp(board);
}

void LineStream::catchUp(Board& board) {
  // From a settled console: its pending move goes nowhere, as the steps left out did.
  board.console().flush();
  leftOut_ = false;
  peerHold_.sinceUs.reset();
  // The colour is made plain first: a terminal that restores its colour with a saved cursor (as
  // xterm's does) may show another than the model's.
  constexpr std::string_view kPlain = "\x1b[m";
  mirror_.feed({reinterpret_cast<const uint8_t*>(kPlain.data()), kPlain.size()});
  const std::string bytes = std::string(kPlain) + mirror_.catchUpTo(board.console().interpreter());
  take({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  pumpLine();
}

void LineStream::catchUpWhole() {
  if (const auto window = transport_.window(); window && window->cols > 0 && window->rows > 0)
    mirror_.setWindow(*window);
  mirror_.forget();
  leftOut_ = true;
}

void LineStream::stepEnds() {
  stepOpen_ = false;
  pumpLine();
}

void LineStream::endStep(Board& board) {
  stepOpen_ = false;
  pump(board);
}

int64_t LineStream::pumpWaitMs() const {
  if (pacer_ && !outbox_.empty())
    return std::max<int64_t>(1, (pacer_->waitUs(nowUs(), outbox_.size()) + 999) / 1000);
  if (transport_.queued() > 0) return kRetryMs;
  // Behind on a line whose kernel holds the bytes: looked at again until they have left.
  if (leftOut_ && unsent() > 0) return kRetryMs;
  // Behind on a caller whose side is full: until its window opens or the caller stops typing.
  if (const int64_t full = peerFullMs(); leftOut_ && full > 0) return std::min(full, kRetryMs);
  return -1;
}

size_t LineStream::unsent() const {
  const size_t bytes = transport_.unsentBytes();
  return bytes > kLittleUnsent ? bytes : 0;
}

bool LineStream::peerFull() const {
  return peerFullMs() >= 0;
}

int64_t LineStream::peerFullMs() const {
  if (!lastDataUs_) return -1;
  const int64_t now = nowUs();
  const int64_t typing = kPeerWindowTrustMs - (now - *lastDataUs_) / 1000;
  if (typing <= 0) return -1;
  const auto window = transport_.peerWindow();
  const size_t unread = window ? window->widest - std::min(window->offered, window->widest) : 0;
  if (!window || unread <= std::max(kLittleUnsent, window->widest / kPeerWindowShare)) {
    peerHold_ = {};  // open: the next time it is short, it holds steps back again
    return -1;
  }
  if (peerHold_.spent) return -1;
  if (!peerHold_.sinceUs) peerHold_.sinceUs = now;
  const int64_t holding = kPeerWindowHoldMs - (now - *peerHold_.sinceUs) / 1000;
  if (holding <= 0) {
    peerHold_.spent = true;
    return -1;
  }
  return std::min(typing, holding);
}

void LineStream::flush() {
  while (pacer_ && !outbox_.empty() && connected()) {
    pumpLine();
    if (!outbox_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(pumpWaitMs()));
  }
  transport_.flush(-1);
}

void LineStream::read(int64_t timeoutMs) {
  const size_t before = pending_.size();
  transport_.read(pending_, timeoutMs);
  if (pending_.size() != before) lastDataUs_ = nowUs();
}

int64_t LineStream::keyWaitMs() const {
  if (!input_.waitsForLull()) return -1;
  const int64_t since = lastDataUs_ ? (nowUs() - *lastDataUs_) / 1000 : lullMs_;
  return since < lullMs_ ? lullMs_ - since : 0;
}

void LineStream::clickOptions(const OfferedOptions* options) {
  menuWaits_ = options != nullptr;
  const bool on = options && !options->blocks.empty();
  if (on)
    clickOptions_ = *options;
  else
    clickOptions_.reset();
  if (on == mouseOn_) return;
  mouseOn_ = on;
  const std::string_view mode = on ? kMouseReportsOn : kMouseReportsOff;
  if (connected()) take({reinterpret_cast<const uint8_t*>(mode.data()), mode.size()});
}

void LineStream::stopClicksNow() {
  clickOptions_.reset();
  if (!mouseOn_) return;
  mouseOn_ = false;
  WriteText(transport_, kMouseReportsOff);
}

void LineStream::takeKey(const Key& key) {
  if (const auto mouse = MouseReportOf(key)) {
    if (!mouse->click || !clickOptions_) return;
    if (const auto hotkey = clickOptions_->at(mouse->col, mouse->row)) keys_.push_back({*hotkey});
    return;
  }
  if (menuWaits_ && key.kind == Key::Kind::Character && key.character == kCtrlL) {
    repaintWanted_ = true;
    return;
  }
  const ModuleKey form = ModuleKeyOf(key);
  if (!form.form().empty()) keys_.emplace_back(form.form().begin(), form.form().end());
}

void LineStream::decode() {
  for (const uint8_t byte : pending_)
    if (const auto key = input_.byte(byte)) takeKey(*key);
  pending_.clear();
}

bool LineStream::keyWaiting() {
  decode();
  return !keys_.empty();
}

bool LineStream::deliver(Board& board) {
  decode();
  // Not inside a sequence that the module's text left open: it would swallow the repaint.
  if (repaintWanted_ && !board.console().interpreter().inSequence()) {
    repaintWanted_ = false;
    catchUpWhole();
    pump(board);
  }
  // A lone Esc is a key once the lull after it has passed.
  if (keyWaitMs() == 0)
    if (const auto key = input_.lull()) takeKey(*key);
  if (keys_.empty()) return false;
  board.receiveKeys(keys_.front());
  keys_.pop_front();
  return true;
}

bool LineStream::awaitInput(Board& board) {
  endStep(board);
  const uint64_t windowReports = transport_.windowReports();
  for (;;) {
    if (deliver(board)) return true;
    if (!connected()) return false;
    // A new window size wakes the host too, so that it can redraw for it.
    if (transport_.windowReports() != windowReports) return true;
    read(Sooner(pumpWaitMs(), keyWaitMs()));
    pump(board);
  }
}

bool LineStream::wait(Board& board, int64_t maxMs) {
  endStep(board);
  if (deliver(board) || board.inputWaiting()) return true;
  if (!connected()) return false;
  const int64_t pumpWait = pumpWaitMs();
  const int64_t keyWait = keyWaitMs();
  read(Sooner(Sooner(pumpWait, maxMs), keyWait));
  pump(board);
  return deliver(board) || connected();
}

void LineStream::lineLull(Board& board) {
  endStep(board);
  if (deliver(board) || !connected()) return;
  // The stage's lull and this one run from the same last byte: a lone Esc waits one lull.
  const int64_t since = lastDataUs_ ? (nowUs() - *lastDataUs_) / 1000 : lullMs_;
  read(since < lullMs_ ? lullMs_ - since : 0);
  pump(board);
  deliver(board);
}

}  // namespace board
