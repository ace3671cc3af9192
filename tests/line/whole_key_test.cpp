// The pause's key reader: one whole key from the caller's line, as a state machine.
#include "board/line/whole_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using State = board::WholeKey::State;

// Feeds the reader bytes and lulls and checks when it holds one whole key and which character that
// key has. A plain byte is whole at once, a sequence such as ESC [ B is whole at its final byte
// and has character 0, and an Esc followed by a lull is the Esc key itself. Whoever feeds it has
// to stop at done(), since what follows belongs to the next key.
TEST(WholeKey, Transitions) {
  struct Case {
    const char* name;
    std::vector<int> events;  // a byte, or -1 for the lull
    State state;
    uint8_t character;
    size_t taken;  // events consumed before the key was whole
  } cases[] = {
      {"a letter", {'q'}, State::Done, 'q', 1},
      {"Enter", {'\r'}, State::Done, '\r', 1},
      {"Ctrl-L", {0x0C}, State::Done, 0x0C, 1},
      {"the lull alone waits on", {-1}, State::Idle, 0, 1},
      {"Esc, waiting", {0x1B}, State::Escape, 0, 1},
      {"Esc and the lull", {0x1B, -1}, State::Done, 0x1B, 2},
      {"cursor down", {0x1B, '[', 'B'}, State::Done, 0, 3},
      {"cursor down, split, the lull between", {0x1B, '[', -1, 'B'}, State::Done, 0, 4},
      {"application cursor down", {0x1B, 'O', 'B'}, State::Done, 0, 3},
      {"a function key", {0x1B, '[', '1', '1', '~'}, State::Done, 0, 5},
      {"a modified key", {0x1B, '[', '1', ';', '5', 'C'}, State::Done, 0, 6},
      {"Esc and a letter, as the module reads them", {0x1B, 'x'}, State::Done, 0x1B, 2},
      {"Esc Esc", {0x1B, 0x1B}, State::Done, 0x1B, 2},
      {"a control ends a sequence", {0x1B, '[', '\r'}, State::Done, 0, 3},
  };
  for (const auto& c : cases) {
    board::WholeKey key;
    size_t taken = 0;
    for (const int event : c.events) {
      // Checked before counting, so `taken` is what the key really used; a lull counts too, which
      // makes the split cursor key 4.
      if (key.done()) break;
      ++taken;
      if (event < 0)
        key.lull();
      else
        key.byte(static_cast<uint8_t>(event));
    }
    EXPECT_EQ(key.state(), c.state) << "case " << c.name;
    if (key.done()) {
      EXPECT_EQ(key.character(), c.character) << "case " << c.name;
    }
    EXPECT_EQ(taken, c.taken) << "case " << c.name;
  }
}

TEST(WholeKey, ALongSequenceEndsAtItsCap) {
  board::WholeKey key;
  key.byte(0x1B);
  key.byte('[');
  size_t bytes = 2;
  while (!key.done()) {
    // A digit never finishes a sequence, so only the cap can end this loop. The count includes the
    // Esc and the bracket.
    key.byte('1');
    ++bytes;
  }
  EXPECT_EQ(bytes, board::WholeKey::kMaxSequenceBytes);
}

}  // namespace
