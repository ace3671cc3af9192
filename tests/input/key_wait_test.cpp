/*
 * Tests how the module turns host bytes into key codes and how the hotkey waits filter them. The
 * fake host has one queue for polls and one for waits, and counts the calls to each. WaitInputKey
 * and PollInputKey take the first byte from their own queue; for a remote caller an ESC is then
 * followed by a limited number of polls for '[' or 'O' and a host wait for the final byte.
 * WaitHotkey and WaitHotkeyTimed pass each key through AcceptKey and give up a time slice after a
 * rejected one. A key recorded by a hook takes the same way through the list test.
 */
#include "module/input/key_wait.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "module/input/hooks.h"
#include "module/input/keys.h"
#include "module/input/multitasker.h"
#include "support/fake_host.h"

namespace {

namespace key = lightbar::key;
using lightbar::Hooks;

// Named fills an environment handed to it; this wrapper returns it by value so that it can be
// written straight into a FakeHost constructor call.
pc::Environment NamedEnvironment(const char* name) {
  pc::Environment env;
  pc::Environment::Named(name, env);
  return env;
}

// Two global states outlive a test: the hook record and the multitasker found. A detection that
// found something is kept, so without the reset a later test would release time through an earlier
// test's kind.
class KeyWait : public ::testing::Test {
 protected:
  void SetUp() override {
    Hooks() = {};
    lightbar::ResetMultitasker();
  }
  void TearDown() override {
    Hooks() = {};
    lightbar::ResetMultitasker();
  }
};

TEST_F(KeyWait, EscapeDecodingThroughBothReads) {
  struct Case {
    const char* name;
    // Only a remote caller's bytes are decoded. For a local key ESC, DEL and 0xE0 come back as
    // they are, and nothing after them is read.
    bool remote;
    uint8_t first;
    std::deque<uint8_t> polled;  // bytes the polls after the first byte find
    // The final byte comes from a wait even when the first came from a poll, so both reads share
    // this queue for it.
    std::deque<uint8_t> waited;  // bytes the waits after the first byte find
    // A sequence that is not known gives Esc, but its bytes are used up: after ESC [ Z neither '['
    // nor 'Z' is left to turn up as typed text.
    uint16_t expected;
    size_t polledLeft;  // follow-up bytes that must stay unread
    size_t waitedLeft;
  } cases[] = {
      {"ESC O P", true, 0x1B, {'O'}, {'P'}, key::kF1, 0, 0},
      {"ESC O Q", true, 0x1B, {'O'}, {'Q'}, key::kF2, 0, 0},
      {"ESC O R", true, 0x1B, {'O'}, {'R'}, key::kF3, 0, 0},
      {"ESC O S", true, 0x1B, {'O'}, {'S'}, key::kF4, 0, 0},
      {"ESC O T", true, 0x1B, {'O'}, {'T'}, key::kEsc, 0, 0},
      {"ESC [ A", true, 0x1B, {'['}, {'A'}, key::kUp, 0, 0},
      {"ESC [ B", true, 0x1B, {'['}, {'B'}, key::kDown, 0, 0},
      {"ESC [ C", true, 0x1B, {'['}, {'C'}, key::kRight, 0, 0},
      {"ESC [ D", true, 0x1B, {'['}, {'D'}, key::kLeft, 0, 0},
      {"ESC [ H", true, 0x1B, {'['}, {'H'}, key::kHome, 0, 0},
      {"ESC [ K", true, 0x1B, {'['}, {'K'}, key::kEnd, 0, 0},
      {"ESC [ Z consumed", true, 0x1B, {'['}, {'Z'}, key::kEsc, 0, 0},
      {"ESC [ E consumed", true, 0x1B, {'['}, {'E'}, key::kEsc, 0, 0},
      {"ESC [ P is no F1", true, 0x1B, {'['}, {'P'}, key::kEsc, 0, 0},
      {"ESC O A is no Up", true, 0x1B, {'O'}, {'A'}, key::kEsc, 0, 0},
      {"ESC x drops the x", true, 0x1B, {'x'}, {}, key::kEsc, 0, 0},
      {"ESC alone", true, 0x1B, {}, {}, key::kEsc, 0, 0},
      {"DEL", true, 0x7F, {}, {}, key::kDel, 0, 0},
      {"0xE0", true, 0xE0, {}, {}, key::kIns, 0, 0},
      {"plain letter", true, 'a', {'b'}, {}, 'a', 1, 0},
      {"0x80 is a character", true, 0x80, {}, {}, 0x80, 0, 0},
      {"local ESC is not decoded", false, 0x1B, {'['}, {'A'}, 0x1B, 1, 1},
      {"local DEL", false, 0x7F, {}, {}, 0x7F, 0, 0},
      {"local 0xE0", false, 0xE0, {}, {}, 0xE0, 0, 0},
  };
  for (const auto& c : cases)
    for (const bool poll : {false, true}) {
      test::FakeHost host;
      host.remote = c.remote;
      host.pollKeys = c.polled;
      // The first byte goes in front of the queue its read uses. For ESC [ A by poll that makes
      // the poll queue ESC, '[' and the wait queue 'A'; by wait the queues are '[' and ESC, 'A'.
      host.waitKeys = c.waited;
      (poll ? host.pollKeys : host.waitKeys).push_front(c.first);
      uint16_t got = 0;
      // The fake host throws when a wait finds its queue empty. Catching it here names the case
      // and lets the others run.
      try {
        got = poll ? lightbar::PollInputKey() : lightbar::WaitInputKey();
      } catch (const test::OutOfKeys&) {
        ADD_FAILURE() << "case " << c.name << " waited for a byte that never came";
      }
      const char* read = poll ? " (poll)" : " (wait)";
      EXPECT_EQ(got, c.expected) << "case " << c.name << read;
      EXPECT_EQ(host.pollKeys.size(), c.polledLeft) << "case " << c.name << read;
      EXPECT_EQ(host.waitKeys.size(), c.waitedLeft) << "case " << c.name << read;
    }
}

TEST_F(KeyWait, EscAloneEndsAfterExactlyThePollCount) {
  struct Case {
    const char* name;
    bool poll;
    // A poll read spends one poll on the ESC itself, hence the 1 added below; a wait read gets the
    // ESC from the wait and has all its polls for what follows.
    int polls;  // HostPollKey calls, the first byte's own poll included
  } cases[] = {
      {"wait read", false, lightbar::kWaitEscapeCount},
      {"poll read", true, 1 + lightbar::kPollEscapeCount},
  };
  for (const auto& c : cases) {
    test::FakeHost host;
    host.remote = true;
    (c.poll ? host.pollKeys : host.waitKeys).push_back(0x1B);
    EXPECT_EQ(c.poll ? lightbar::PollInputKey() : lightbar::WaitInputKey(), key::kEsc)
        << "case " << c.name;
    EXPECT_EQ(host.pollCalls, c.polls) << "case " << c.name;
    EXPECT_EQ(host.waitCalls, c.poll ? 0 : 1) << "case " << c.name;
  }
  test::FakeHost host;
  // Called directly, the limit is plainly a number of polls and not a time: 7 gives exactly 7
  // calls.
  EXPECT_EQ(lightbar::DecodeEscape(0x1B, 7), key::kEsc);
  EXPECT_EQ(host.pollCalls, 7);
}

TEST_F(KeyWait, FollowUpByteCountsOnlyWithinThePollCount) {
  struct Case {
    const char* name;
    bool poll;
    // The number of the poll, counted from 1 over the whole read, in which '[' turns up.
    int arrivesAtPoll;
    uint16_t expected;
  } cases[] = {
      {"wait read, last poll", false, lightbar::kWaitEscapeCount, key::kUp},
      {"wait read, one poll late", false, lightbar::kWaitEscapeCount + 1, key::kEsc},
      {"poll read, last poll", true, 1 + lightbar::kPollEscapeCount, key::kUp},
      {"poll read, one poll late", true, 2 + lightbar::kPollEscapeCount, key::kEsc},
  };
  for (const auto& c : cases) {
    test::FakeHost host;
    host.remote = true;
    (c.poll ? host.pollKeys : host.waitKeys).push_back(0x1B);
    // Queued in every case, but read only if '[' came in time; in the late cases the read ends
    // with Esc and leaves it.
    host.waitKeys.push_back('A');
    host.onPoll = [&] {
      // The hook runs after the call is counted and before the queue is looked at, so a byte added
      // here is found by this same poll. One poll late means a poll that is never made.
      if (host.pollCalls == c.arrivesAtPoll) host.pollKeys.push_back('[');
    };
    EXPECT_EQ(c.poll ? lightbar::PollInputKey() : lightbar::WaitInputKey(), c.expected)
        << "case " << c.name;
  }
}

// While the flag is set, a claimed key stuffs a space, which could then be taken for the final
// byte of the sequence. The flag is therefore up only during the wait for the first byte.
TEST_F(KeyWait, FinalByteIsAwaitedInTheHostWithoutTheWaitingFlag) {
  for (const bool poll : {false, true}) {
    test::FakeHost host;
    host.remote = true;
    std::vector<int> waitingFlags;
    host.onWaitKey = [&] {
      waitingFlags.push_back(Hooks().waitingInHost);
      // The final byte comes only after a while: the read must not poll meanwhile.
      if (host.waitKeys.empty()) host.waitKeys.push_back('S');
    };
    (poll ? host.pollKeys : host.waitKeys).push_back(0x1B);
    host.pollKeys.push_back('O');
    EXPECT_EQ(poll ? lightbar::PollInputKey() : lightbar::WaitInputKey(), key::kF4) << poll;
    // A wait read enters the host twice, for ESC with the flag at 1 and for 'S' with it at 0. A
    // poll read enters it only for 'S'.
    EXPECT_EQ(waitingFlags, (poll ? std::vector<int>{0} : std::vector<int>{1, 0})) << poll;
    EXPECT_EQ(host.pollCalls, poll ? 2 : 1) << poll;
    EXPECT_EQ(Hooks().waitingInHost, 0) << poll;
  }
}

TEST_F(KeyWait, NoKeyGivesZero) {
  for (const bool remote : {false, true}) {
    test::FakeHost host;
    host.remote = remote;
    EXPECT_EQ(lightbar::PollInputKey(), 0) << remote;
    host.waitKeys.push_back(0);
    EXPECT_EQ(lightbar::WaitInputKey(), 0) << remote;
    // The one poll is PollInputKey's own; WaitInputKey did not look for follow-up bytes after a 0.
    EXPECT_EQ(host.pollCalls, 1) << remote;
  }
}

TEST_F(KeyWait, PollTakesARecordedKeyBeforePolling) {
  test::FakeHost host;
  host.pollKeys.push_back('a');
  Hooks().hookKeyPending = 1;
  Hooks().hookKey = key::kF3;
  // Reading the recorded key also clears it, so the next call goes to the host and finds the 'a'
  // still waiting.
  EXPECT_EQ(lightbar::PollInputKey(), key::kF3);
  EXPECT_EQ(host.pollCalls, 0);
  EXPECT_EQ(lightbar::PollInputKey(), 'a');
}

// Regression: a host that ends the call from inside its key wait left WaitingInHost set.
TEST_F(KeyWait, WaitingFlagIsClearedWhenTheHostEndsTheWait) {
  test::FakeHost host;
  // With nothing queued the wait throws, so the flag has to be cleared while the exception
  // unwinds. Left at 1, it would make the next claimed key stuff a space that no wait is there to
  // take.
  EXPECT_THROW(lightbar::WaitInputKey(), test::OutOfKeys);
  EXPECT_EQ(Hooks().waitingInHost, 0);
}

TEST_F(KeyWait, AcceptanceAgainstTheHotkeyList) {
  // A typed letter is turned to upper case before the search, so the 'x' in this list can never
  // match: 'x' is looked up as 'X', which is not there. Codes from 0x0100 up are accepted without
  // a search.
  const lightbar::HotkeyList list = std::string("AQ1x\xE9") + lightbar::kNormalTail;
  struct Case {
    const char* name;
    uint16_t key;
    uint16_t expected;
  } cases[] = {
      {"lower case in upper case", 'a', 'A'},
      {"upper case", 'A', 'A'},
      {"another lower case", 'q', 'Q'},
      {"letter not in the list", 'b', 0},
      {"lower case in the list is never matched", 'x', 0},
      {"its upper case is not in the list", 'X', 0},
      {"digit", '1', '1'},
      {"Enter of the tail", 0x0D, 0x0D},
      {"Esc of the tail", 0x1B, 0x1B},
      {"semicolon of the tail", ';', ';'},
      {"space not in the normal tail", ' ', 0},
      {"high character in the list", 0xE9, 0xE9},
      {"high character not mapped to upper case", 0xC9, 0},
      {"0xFF not in the list", 0xFF, 0},
      {"no key", 0, 0},
      {"lowest extended code", 0x0100, 0x0100},
      {"Alt-X extended", 0x2D00, 0x2D00},
      {"Down", key::kDown, key::kDown},
      {"highest code", 0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lightbar::AcceptKey(c.key, list), c.expected) << "case " << c.name;
}

TEST_F(KeyWait, WaitHotkeyReleasesTimeAfterEachRejectedKey) {
  test::FakeHost host;  // Windows: each release reaches the host
  // Detection has to come first, because with no multitasker stored a release makes no call and
  // the count would stay 0.
  lightbar::DetectMultitasker();
  host.waitKeys = {'z', 'b', 'a', 'q'};
  EXPECT_EQ(lightbar::WaitHotkey(std::string("A") + lightbar::kNormalTail), 'A');
  // 'z' and 'b' are rejected with one release each; 'a' is accepted as 'A' without one, and 'q' is
  // not read.
  EXPECT_EQ(host.machine.services.releaseCount(), 2);
  EXPECT_EQ(host.waitKeys, std::deque<uint8_t>{'q'});
}

TEST_F(KeyWait, RecordedKeysGoThroughTheListTest) {
  test::FakeHost host;
  const lightbar::HotkeyList list = std::string("A") + lightbar::kNormalTail;
  // The edit hook records the keys it does not claim (the navigation hook records only its own).
  host.onWaitKey = [&] {
    // The record wins over the byte that ends the wait, so the first round tests 'b' and not the
    // space.
    if (host.waitCalls == 1) EditKeyHook('b');     // a plain character: not in the list
    if (host.waitCalls == 2) EditKeyHook(0x2D00);  // extended: accepted whatever it is
  };
  // The edit hook claims neither key and so stuffs no wake-up; these two spaces are what ends the
  // waits.
  host.waitKeys = {' ', ' '};
  EXPECT_EQ(lightbar::WaitHotkey(list), 0x2D00);
  EXPECT_EQ(host.waitCalls, 2);
}

TEST_F(KeyWait, TimedWaitWithoutTimeReturnsAtOnce) {
  // With no time left the function returns before its first poll, although an acceptable 'A' is
  // ready. The last value is the smallest an int16_t holds.
  for (const int16_t seconds : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
    test::FakeHost host;
    host.pollKeys.push_back('A');
    EXPECT_EQ(lightbar::WaitHotkeyTimed(std::string("A") + lightbar::kEditTail, seconds), 0)
        << seconds;
    EXPECT_EQ(host.pollCalls, 0) << seconds;
  }
}

TEST_F(KeyWait, TimedWaitReturnsAnAcceptedKey) {
  test::FakeHost host;
  lightbar::DetectMultitasker();
  host.pollKeys = {'z', 'a'};
  EXPECT_EQ(lightbar::WaitHotkeyTimed(std::string("A") + lightbar::kEditTail, 5), 'A');
  EXPECT_EQ(host.machine.services.releaseCount(), 1);
}

// The limit is kept only to the second: a wait of 3 s may take from 2001 to 3000 ms, and one of 1
// s may end after a single millisecond.
TEST_F(KeyWait, TimedWaitEndsWithinTheLastWholeSecond) {
  struct Case {
    const char* name;
    int64_t startMs;  // within the second
    int16_t seconds;
  } cases[] = {
      {"1 s from a whole second", 0, 1},     {"1 s from late in a second", 999, 1},
      {"3 s from a whole second", 0, 3},     {"3 s from mid second", 500, 3},
      {"3 s from late in a second", 999, 3},
  };
  for (const auto& c : cases) {
    test::FakeHost host(80, 25, NamedEnvironment("dos"));
    lightbar::ResetMultitasker();
    lightbar::DetectMultitasker();  // nothing found: the getter polls without pause
    // The base is a whole number of seconds, so startMs alone decides where within the second the
    // wait begins.
    host.timeMs = 1'700'000'000'000 + c.startMs;
    const int64_t start = host.timeMs;
    // Each poll moves the clock by 1 ms and nothing else here does, which makes the elapsed
    // milliseconds equal to the number of polls. The clock must move here, or the wait would never
    // end.
    host.onPoll = [&] { host.timeMs += 1; };
    EXPECT_EQ(lightbar::WaitHotkeyTimed(std::string("A") + lightbar::kEditTail, c.seconds), 0)
        << "case " << c.name;
    const int64_t elapsed = host.timeMs - start;
    EXPECT_GT(elapsed, (c.seconds - 1) * 1000) << "case " << c.name;
    EXPECT_LE(elapsed, c.seconds * 1000) << "case " << c.name;
    // The clock is read before every poll: no poll after the deadline passed.
    EXPECT_EQ(host.pollCalls, elapsed) << "case " << c.name;
  }
}

}  // namespace
