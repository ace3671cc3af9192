// A caller's keys played into the fake host's key wait, and the host log in a compact form.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_host.h"

namespace lbtest {

// One key of the caller. A local extended key is offered to the hooks when pressed (a hook
// that takes it wakes the key wait); a local character is typed into the keyboard buffer;
// `line` bytes arrive from a remote terminal.
// `waitMs` lets that much time pass without a key.
struct Stroke {
  uint16_t key = 0;
  std::string line;
  int64_t waitMs = 0;
  Stroke(uint16_t k) : key(k) {}  // NOLINT: keys read best as plain codes in scripts
  static Stroke Line(std::string bytes) {
    Stroke s(0);
    s.line = std::move(bytes);
    return s;
  }
  static Stroke Wait(int64_t ms) {
    Stroke s(0);
    s.waitMs = ms;
    return s;
  }
};

// Plays the strokes, one each time the module waits with nothing to read: in the host's key
// wait or in an idle pass of a poll loop; an idle pass with no stroke left ends the call with
// test::OutOfKeys. A local extended key that no hook takes is the host's own and goes no further.
class KeyScript {
 public:
  KeyScript(test::FakeHost& host, std::vector<Stroke> strokes);
  // Runs at the first key wait, before any key is given.
  std::function<void()> onFirstWait;
  // Size of the host log at the last key wait.
  size_t logAtLastWait = 0;
  bool used() const { return strokes_.empty(); }

 private:
  // Gives the next stroke; an idle pass also takes a wait as the next action.
  void feed(bool idle);
  test::FakeHost& host_;
  std::deque<Stroke> strokes_;
  bool waited_ = false;
};

// Names the hooks in the host log: {"hook", {"install" or "remove", "command" ...}}.
void NameHooksInLog();

// Host calls as short texts ("gotoxy", "setcolor 17", "putchar*8", "hook remove command",
// "print \e[u"), runs of putchar joined, from call number `from` on.
std::vector<std::string> CompactLog(const test::FakeHost& host, size_t from = 0);

// How often `text` was printed.
int PrintCount(const test::FakeHost& host, const std::string& text);

}  // namespace lbtest
