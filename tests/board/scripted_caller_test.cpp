/*
 * Drives a board from keys written as text tokens, with virtual time in place of a real clock. A
 * token is parsed, then reaches the board as a local key press or as the bytes a remote terminal
 * sends. The next token is handed over when the board waits with nothing to read or makes an idle
 * call, while a poll leaves it alone. Pauses move the shared clock, and a wait after the last
 * token ends in HangUp.
 */
#include "board/scripted/scripted_caller.h"

#include <gtest/gtest.h>

#include "board/board.h"

namespace {

class NullLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t>) override {}
};

struct Fixture {
  // Speed 0 makes a local caller; another speed makes a remote one, whose keys arrive as bytes.
  explicit Fixture(const std::string& keys, uint32_t speed = 0)
      : clock(1'000'000), caller(board::ParseKeyTokens(keys), speed != 0, clock) {
    settings.caller.speed = speed;
    settings.menuDirectory = "/nonexistent/";
    settings.menuName = "MAIN";
    board = std::make_unique<board::Board>(settings, clock, line, caller);
  }
  // Members are built in this order, so clock must stay above caller, which takes it. The board is
  // last and is destroyed before the objects it was given.
  board::BoardSettings settings;
  board::VirtualClock clock;
  board::ScriptedCaller caller;
  NullLine line;
  std::unique_ptr<board::Board> board;
};

TEST(KeyTokens, NamedKeysMapToLocalPressesAndRemoteBytes) {
  struct Case {
    const char* token;
    uint8_t scan, character;
    std::string remote;
  } cases[] = {
      {"Up", 0x48, 0, "\x1b[A"},
      {"Down", 0x50, 0, "\x1b[B"},
      {"Left", 0x4B, 0, "\x1b[D"},
      {"Right", 0x4D, 0, "\x1b[C"},
      {"Home", 0x47, 0, "\x1b[H"},
      {"End", 0x4F, 0, "\x1b[K"},
      {"F1", 0x3B, 0, "\x1bOP"},
      {"F4", 0x3E, 0, "\x1bOS"},
      {"F9", 0x43, 0, "\x1b[20~"},
      {"Del", 0x53, 0, "\x7f"},
      {"AltF", 0x21, 0,
       "\x1b"
       "f"},
      {"AltG", 0x22, 0, "\x1bg"},
      {"Enter", 0x1C, 0x0D, "\r"},
      {"Esc", 0x01, 0x1B, "\x1b"},
      {"Space", 0x39, 0x20, " "},
      {"Tab", 0x0F, 0x09, "\t"},
      {"b", 0, 'b', "b"},
      {";", 0, ';', ";"},
  };
  for (const auto& c : cases) {
    const auto tokens = board::ParseKeyTokens(c.token);
    ASSERT_EQ(tokens.size(), 1u) << c.token;
    // Extended keys have character 0 and are told apart by scan code; plain characters such as 'b'
    // have scan code 0.
    const auto press = board::LocalKeyStroke(tokens[0]);
    EXPECT_EQ(press.scanCode, c.scan) << c.token;
    EXPECT_EQ(press.character, c.character) << c.token;
    const auto bytes = board::RemoteKeyBytes(tokens[0]);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.remote) << c.token;
  }
}

TEST(KeyTokens, WaitAndHexTokens) {
  const auto tokens = board::ParseKeyTokens("  wait:1.5 hex:1B5b42   wait:0 ");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, board::KeyToken::Kind::Wait);
  EXPECT_EQ(tokens[0].waitMs, 1500);
  EXPECT_EQ(tokens[1].bytes, (std::vector<uint8_t>{0x1B, 0x5B, 0x42}));
  EXPECT_EQ(tokens[2].waitMs, 0);
  // Refused are a pause that is empty, negative or has a unit, hex digits that are missing,
  // unpaired or invalid, and unknown names. Names are case-sensitive: "F1" is a key, "f1" is not.
  for (const char* bad : {"wait:", "wait:-1", "wait:1s", "hex:", "hex:123", "hex:zz", "Upp", "f1"})
    EXPECT_THROW(board::ParseKeyTokens(bad), std::invalid_argument) << bad;
}

TEST(ScriptedCaller, EachTokenArrivesWhenTheHostWaitsWithNothingToRead) {
  Fixture f("a wait:2 b");
  EXPECT_EQ(f.board->waitKey(), 'a');
  EXPECT_EQ(f.clock.nowMs(), 1'000'000);
  // Nothing left to read: the pause passes, then the next key comes in the same wait.
  EXPECT_EQ(f.board->waitKey(), 'b');
  EXPECT_EQ(f.clock.nowMs(), 1'002'000);
  EXPECT_THROW(f.board->waitKey(), board::HangUp);
}

TEST(ScriptedCaller, PollsNeverTakeTheNextToken) {
  // The hex token arrives as three bytes at once: the wait returns the first, and two polls read
  // the rest.
  Fixture f("hex:1B5B41 x", 2400);
  EXPECT_EQ(f.board->waitKey(), 0x1B);
  EXPECT_TRUE(f.board->keyFromRemote());
  EXPECT_EQ(f.board->pollKey(), '[');
  EXPECT_EQ(f.board->pollKey(), 'A');
  // However often the board polls, 'x' stays back until the wait below.
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(f.board->pollKey(), 0);
  EXPECT_EQ(f.board->waitKey(), 'x');
}

TEST(ScriptedCaller, IdlePassesTickTheClockAndBringTheNextToken) {
  Fixture f("Enter");
  // Interrupt 2Fh with AX 1680h is the DOS call by which a program gives up its time slice. AX
  // also carries the answer, so it is loaded again before the second call.
  pc::Registers release{0x1680};
  f.board->machine().services.interrupt(0x2F, release);
  EXPECT_EQ(f.clock.nowMs(), 1'000'000 + board::kTimerTickMs);
  EXPECT_EQ(f.board->pollKey(), 0x0D);
  EXPECT_FALSE(f.board->keyFromRemote());
  // Used up: the next idle pass is a hang-up.
  release.ax = 0x1680;
  EXPECT_THROW(f.board->machine().services.interrupt(0x2F, release), board::HangUp);
}

TEST(Board, ExtendedKeysGoToHooksAndCharactersToTheBuffer) {
  Fixture f("");
  // Being static, it can be used by a lambda without captures. It also outlives the test, so it is
  // cleared in case the test is repeated in one process.
  static std::vector<uint16_t> seen;
  seen.clear();
  auto hook = [](uint16_t key) -> int16_t {
    seen.push_back(key);
    // The scan code is in the high byte, so Up (0x48) arrives as 0x4800; returning 1 takes the
    // key.
    return key == 0x4800 ? 1 : 0;
  };
  f.board->hooks().install(6, hook, nullptr);
  f.board->pressKey({0x48, 0});     // Up: taken by the hook
  f.board->pressKey({0x50, 0});     // Down: offered, not taken, ignored
  f.board->pressKey({0x1C, 0x0D});  // Enter: into the buffer, not offered
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x4800, 0x5000}));
  const auto keys = f.board->machine().keyboard.contents();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, 0x0D);
  EXPECT_EQ(keys[0].scanCode, 0x1C);
}

}  // namespace
