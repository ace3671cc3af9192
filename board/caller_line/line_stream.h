// The caller's line of one node over any transport: the console's bytes go out through it, and
// the caller's bytes come in as the board's line input. A connection that ends is a hang-up.
//
// The line keeps up with the caller instead of queueing: while the bytes of one step (the output
// between two waits of the host for a key, keys already read or not) have not all left when the
// next step begins, or the caller's side still holds them unread (its receive window), or a whole
// key of the caller's already waits for the host then (typed ahead, so that the step will be
// painted over), that step and the ones after it are left out, and once the line has taken
// everything and the keys are used up it gets the difference between what the caller's terminal
// shows and the local screen. The host gets the caller's keys one at a time.
// While the line keeps up and no key waits, the stream is every byte of every step. Its
// TerminalMirror is the one record of what the caller's terminal shows: the stream, the catch-up
// and the notices laid over the screen all feed it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "board/caller_input/caller_input.h"
#include "board/caller_line/pacer.h"
#include "board/caller_line/terminal_mirror.h"
#include "board/caller_line/transport.h"
#include "board/clock.h"
#include "board/host_console/console.h"
#include "board/input_driver.h"
#include "board/menu_options/offered_options.h"

namespace board {

// After the last byte of the caller's, a poll of the empty line waits this long for more: an
// escape sequence split over two TCP segments is still one key, and a lone Esc costs the caller
// no more than this.
inline constexpr int64_t kDefaultLineLullMs = kKeyLullMs;

struct LineOptions {
  int cols = 80;  // the node's screen: the caller's terminal is followed at this size
  int rows = 25;
  uint32_t paceBps =
      0;  // bits a second at most, as on a modem line; 0: as the transport takes them
  int64_t lullMs = kDefaultLineLullMs;
  // The caller's window, where it is known (0: as large as the screen). One that holds less than
  // the screen gets no stream: each step ends with a catch-up of what fits in it.
  WindowSize window = {};
  bool erasesInColour = false;  // the caller's terminal erases in the background in effect
};

class LineStream : public LineSink, public InputDriver {
 public:
  static constexpr int64_t kLineLullMs = kDefaultLineLullMs;

  // `clockUs` is the line's steady clock in microseconds, for its lull and its pace; empty: the
  // real one.
  explicit LineStream(Transport& transport, LineOptions options = {},
                      std::function<int64_t()> clockUs = {});
  ~LineStream() override;
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  Transport& transport() { return transport_; }
  bool connected() const { return transport_.connected(); }

  void send(std::span<const uint8_t> bytes) override;
  void sendMode(std::span<const uint8_t> bytes) override;
  void stepEnds() override;
  const AnsiInterpreter* terminal() const override { return &mirror_.shown(); }
  bool erasesInColour() const override { return erasesInColour_; }
  // A notice of the line's laid over the caller's terminal, or the cells that take it off
  // again: written at once, past the pace and the steps, and known to the mirror, which the
  // console reads.
  void overlay(std::string_view bytes);
  bool awaitInput(Board& board) override;
  bool idle(Board& board) override { return wait(board, kTimerTickMs); }
  // Waits at most `maxMs` for the caller, keeping the line moving (the pace, a catch-up), and
  // hands the caller's whole keys to the board. False when the caller is gone.
  bool wait(Board& board, int64_t maxMs);
  void lineLull(Board& board) override;
  // Sends everything the line holds, waiting as long as that takes: done at the end of a call.
  void flush();
  // The call ends (keys typed ahead may never be taken): a caller whose steps were left out gets
  // the difference now, behind whatever the line still holds; the line's end sends it.
  void finish(Board& board);
  // Waits up to `timeoutMs` (-1: without limit) for the caller's bytes and keeps them for the
  // board.
  void read(int64_t timeoutMs);
  // Drops the caller's bytes read and not yet handed to the board, a key begun among them.
  void dropInput() {
    pending_.clear();
    input_.dropKey();
    keys_.clear();
  }
  // The caller's Enter forms as an earlier reader of the same call left them (the login): an LF
  // after the CR that ended it is still that Enter's.
  void continueInput(const EnterForms& forms) { input_ = CallerInput(forms); }
  // What the caller typed before the line was made, read already (and decoded): the board gets
  // it before anything read later.
  void typedAhead(std::span<const uint8_t> bytes) {
    pending_.insert(pending_.begin(), bytes.begin(), bytes.end());
  }

  // While `options` is given (a menu waits), the caller's terminal is asked for mouse reports, and
  // a click inside an offered option's block is that option's hotkey typed; without it, the
  // reports are stopped. The bytes go out in turn with the stream. While a menu waits, Ctrl-L
  // draws the caller's screen whole and never reaches the module.
  void clickOptions(const OfferedOptions* options);
  // The line ends now (the watch ends it): the reports are stopped at once, past the pace.
  void stopClicksNow();

  // Steps were left out and the caller's screen is not yet made up to the local one.
  bool behind() const { return leftOut_; }
  // The caller's screen is drawn whole from the local one (a window changed, or the caller
  // asked), as soon as what the line holds has left: the catch-up, of every cell.
  // The caller's window is read again from the transport.
  void catchUpWhole();
  // What the caller's terminal shows once the bytes the line holds have left.
  TerminalMirror& mirror() { return mirror_; }

 private:
  using Steady = std::chrono::steady_clock;
  // Hands the caller's next whole key to the board; false when there was none.
  bool deliver(Board& board);
  // Moves the bytes read through the input stage into whole keys.
  void decode();
  // A whole key of the caller's waits that the board has not been given yet.
  bool keyWaiting();
  // A step that begins now is left out: the last one has not left, or the caller's side holds
  // it unread, or a key typed ahead waits, or the caller's window holds less than the screen.
  bool stepWaits() { return clipped() || held() > 0 || peerFull() || keyWaiting(); }
  bool clipped() const { return mirror_.clips(cols_, rows_); }
  // A whole key of the caller's, in the form the module reads (nothing for a key it has none).
  void takeKey(const Key& key);
  // How long the caller-input stage may wait for the rest of a key begun; -1: no limit.
  int64_t keyWaitMs() const;
  // A wait for the caller begins: the step's output is complete.
  void endStep(Board& board);
  // Moves what the pace allows to the transport and what the connection takes to it, without
  // waiting; then, where steps were left out and nothing is held any more, catches up.
  void pump(Board& board);
  void pumpLine();
  // Sends the difference between the caller's terminal and the settled local screen.
  void catchUp(Board& board);
  void take(std::span<const uint8_t> bytes);
  // How long a wait for the caller may last before the line has work again; -1: none.
  int64_t pumpWaitMs() const;
  size_t held() const { return outbox_.size() + transport_.queued() + unsent(); }
  // What the connection's kernel still holds, when it is more than a little; else 0.
  size_t unsent() const;
  // The caller's side holds more than a little that its reader has not taken, as its receive
  // window shows, and the caller typed within the last kPeerWindowTrustMs; for at most
  // kPeerWindowHoldMs of steps held back before the window opens again.
  bool peerFull() const;
  // How long peerFull() may still hold; -1: it does not.
  int64_t peerFullMs() const;
  int64_t nowUs() const;

  Transport& transport_;
  int64_t lullMs_;
  std::function<int64_t()> clockUs_;
  int cols_, rows_;  // the node's screen
  bool erasesInColour_;
  TerminalMirror mirror_;
  std::optional<Pacer> pacer_;
  std::vector<uint8_t> outbox_;   // bytes taken that the pace holds back
  bool stepOpen_ = false;         // the current step's bytes are being taken
  bool leftOut_ = false;          // the current step's bytes, and every later one's, are left out
  std::vector<uint8_t> pending_;  // read, not yet through the input stage
  CallerInput input_;
  // Whole keys from the input stage, not yet handed to the board: at most what one read brought.
  std::deque<std::vector<uint8_t>> keys_;
  std::optional<OfferedOptions> clickOptions_;  // a menu waits: where a click chooses
  bool menuWaits_ = false;      // Ctrl-L then repaints the caller's screen, and goes no further
  bool repaintWanted_ = false;  // the caller typed Ctrl-L while the menu waits
  bool mouseOn_ = false;        // the caller's terminal was asked for reports
  Steady::time_point start_ = Steady::now();
  std::optional<int64_t> lastDataUs_;  // when the caller's last bytes came
  // Steps held back for a caller whose side is full: since when (until the catch-up), and whether
  // the hold is spent (until the window opens).
  struct PeerHold {
    std::optional<int64_t> sinceUs;
    bool spent = false;
  };
  mutable PeerHold peerHold_;
};

}  // namespace board
