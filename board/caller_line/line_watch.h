// The node's watch over its caller's line: an idle caller (no byte for a while) is warned and
// then dropped, and a caller whose line takes no output for a while is dropped. A decorator of
// any Transport, so that every read of the node (the login, the terminal probe, the menu, the
// pause) is bounded by the same deadline. It also counts the caller's bytes each way.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>

#include "board/caller_line/transport.h"
#include "board/clock.h"

namespace board {

struct LineTimeouts {
  int64_t idleMs = 600000;        // no byte from the caller this long ends the call; 0: never
  int64_t idleWarningMs = 60000;  // the warning comes this long before the end
  int64_t stallMs = 60000;  // output waiting while the caller takes under 1 KiB this long ends
                            // the call; 0: never
};

// Why a caller's line ended.
enum class LineEnd { None, HangUp, Quit, Idle, Stall, Shutdown, Sysop };
const char* LineEndName(LineEnd end);

// The idle deadline as a pure state machine; time is the caller's (milliseconds).
class IdleTimer {
 public:
  enum class Action { None, Warn, Expire };
  IdleTimer(int64_t idleMs, int64_t warningMs, int64_t nowMs);
  // A byte came from the caller: the time starts again. True when a warning was standing.
  bool input(int64_t nowMs);
  // What is due at `nowMs`: the warning once, then the end.
  Action check(int64_t nowMs);
  // How long a wait from `nowMs` may last before something is due; -1: nothing ever is.
  int64_t waitMs(int64_t nowMs) const;
  // Seconds left until the end, rounded up.
  int64_t secondsLeft(int64_t nowMs) const;

 private:
  int64_t warnAtMs() const;
  int64_t idleMs_;
  int64_t warningMs_;
  int64_t lastInputMs_;
  bool warned_ = false;
};

class WatchedTransport : public Transport {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds, steady
  // The node says what the warning looks like: `warn` writes it (on this transport) with the
  // seconds left; `cleared` is told of the caller's first byte after one.
  struct Notices {
    std::function<void(int64_t secondsLeft)> warn;
    std::function<void()> cleared;
    // The watch ended the line (idle, stall, shutdown): the node drops what the caller typed.
    std::function<void()> ended;
    // The watch is about to end the line: the node may still write (the terminal's modes put
    // back).
    std::function<void()> ending = nullptr;
  };

  // `stop`, when given, is a flag a signal handler sets: the line ends with reason Shutdown.
  WatchedTransport(Transport& inner, LineTimeouts timeouts, Clock clock = SteadyMs,
                   const volatile std::sig_atomic_t* stop = nullptr);

  void setNotices(Notices notices) { notices_ = std::move(notices); }
  // Work of the node's besides the caller (the sysop's requests), done at each turn of a wait
  // for the caller: it is given the time and says how soon it wants its next turn (-1: none).
  using SideWork = std::function<int64_t(int64_t nowMs)>;
  void setSideWork(SideWork work) { sideWork_ = std::move(work); }
  // The sysop ends the call.
  void endBySysop() { finish(LineEnd::Sysop); }
  // The node ends the call itself (the caller chose to quit, or did not log in).
  void quit();
  // The caller chose to end the call (a key the node has read): unless the line had ended
  // already, the end is Quit, even when the connection closes before the node hangs up.
  void callerLeaves() {
    if (end_ == LineEnd::None) leaving_ = true;
  }
  // The node ends the call after the session: Quit when the caller chose it, else a hang-up
  // (the session saw the caller gone before any choice).
  void endCall() { finish(leaving_ ? LineEnd::Quit : LineEnd::HangUp); }
  // Whether every byte the caller sends starts the idle time again (the default); a reader that
  // drops some bytes (the login) says instead which ones counted, with activity().
  void setEveryByteCounts(bool counts) { everyByteCounts_ = counts; }
  void activity();
  // Why the line ended; None while it goes on.
  LineEnd end() const;
  uint64_t bytesIn() const { return bytesIn_; }
  uint64_t bytesOut() const { return bytesOut_; }

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override;
  size_t queued() const override { return inner_.queued(); }
  size_t unsentBytes() const override { return inner_.unsentBytes(); }
  std::optional<PeerWindow> peerWindow() const override { return inner_.peerWindow(); }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool wakeOn(int fd) override { return inner_.wakeOn(fd); }
  bool connected() const override { return end_ == LineEnd::None && inner_.connected(); }
  void hangUp() override;
  std::optional<WindowSize> window() const override { return inner_.window(); }
  uint64_t windowReports() const override { return inner_.windowReports(); }
  std::optional<std::string> terminalType() const override { return inner_.terminalType(); }
  std::string peer() const override { return inner_.peer(); }

 private:
  void finish(LineEnd why);
  // The caller takes nothing of what the kernel holds for it, for the stall time: the line sends
  // no more while it is behind, so this is where such a caller shows.
  bool kernelStalled(int64_t nowMs);
  bool stopping() const { return stop_ && *stop_; }

  Transport& inner_;
  LineTimeouts timeouts_;
  Clock clock_;
  const volatile std::sig_atomic_t* stop_;
  IdleTimer idle_;
  Notices notices_;
  SideWork sideWork_;
  LineEnd end_ = LineEnd::None;
  bool everyByteCounts_ = true;
  bool leaving_ = false;        // the caller chose to end the call before the line ended
  bool outputWaiting_ = false;  // output is queued that the caller has not taken
  int64_t lastProgressMs_ = 0;
  // Output taken since the last progress; progress is kProgressBytes taken, or all of it.
  static constexpr size_t kProgressBytes = 1024;
  size_t takenSinceProgress_ = 0;
  static constexpr size_t kLittleHeld = 64;
  int64_t heldSinceMs_ =
      -1;  // since when the kernel has held the caller's bytes; -1: it holds none
  size_t heldAtProgress_ = 0;
  uint64_t bytesIn_ = 0;
  uint64_t bytesOut_ = 0;
};

}  // namespace board
