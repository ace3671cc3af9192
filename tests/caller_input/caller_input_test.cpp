// The caller-input stage: every form of Enter as one CR, whole keys by the table, the lull that
// ends a lone Esc, and the cap on a sequence.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "board/caller_input/caller_input.h"
#include "board/caller_input/enter_forms.h"
#include "board/caller_input/key_reader.h"
#include "board/caller_input/key_table.h"

namespace {

using board::Key;
using board::KeyState;
using Kind = Key::Kind;

TEST(EnterForms, EachFormIsOneCr) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string out;
  } cases[] = {
      {"CR", {"a\rb"}, "a\rb"},
      {"CR LF", {"a\r\nb"}, "a\rb"},
      {"CR NUL", {std::string("a\r\0b", 4)}, "a\rb"},
      {"a lone LF", {"a\nb"}, "a\rb"},
      {"LF LF is two", {"\n\n"}, "\r\r"},
      {"CR CR is two", {"\r\r\n"}, "\r\r"},
      {"CR, then LF in the next read", {"\r", "\n", "x"}, "\rx"},
      {"a NUL alone stays", {std::string("\0x", 2)}, std::string("\0x", 2)},
      {"LF CR is two", {"\n\r"}, "\r\r"},
  };
  for (const auto& c : cases) {
    board::EnterForms forms;
    std::deque<uint8_t> out;
    for (const auto& piece : c.pieces)
      forms.take({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()}, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << "case " << c.name;
  }
}

TEST(KeyReader, Transitions) {
  struct Case {
    const char* name;
    std::vector<int> events;  // a byte, or -1 for the lull
    bool whole;
    uint8_t character;
    size_t taken;                       // events consumed before the key was whole
    KeyState state = KeyState::Ground;  // the state while not whole
  } cases[] = {
      {"a letter", {'q'}, true, 'q', 1},
      {"Enter", {'\r'}, true, '\r', 1},
      {"Ctrl-L", {0x0C}, true, 0x0C, 1},
      {"the lull alone waits on", {-1}, false, 0, 1, KeyState::Ground},
      {"Esc, waiting", {0x1B}, false, 0, 1, KeyState::Escape},
      {"Esc and the lull", {0x1B, -1}, true, 0x1B, 2},
      {"cursor down", {0x1B, '[', 'B'}, true, 0, 3},
      {"cursor down, split, the lull between", {0x1B, '[', -1, 'B'}, true, 0, 4},
      {"a sequence begun waits through the lull", {0x1B, '[', '1', -1}, false, 0, 4, KeyState::Csi},
      {"application cursor down", {0x1B, 'O', 'B'}, true, 0, 3},
      {"a function key", {0x1B, '[', '1', '1', '~'}, true, 0, 5},
      {"a modified key", {0x1B, '[', '1', ';', '5', 'C'}, true, 0, 6},
      {"Esc and a letter: an Alt key", {0x1B, 'x'}, true, 0, 2},
      {"Esc Esc waits for what follows", {0x1B, 0x1B}, false, 0, 2, KeyState::EscEscape},
      {"Esc Esc and the lull: Esc", {0x1B, 0x1B, -1}, true, 0x1B, 3},
      {"Alt and a cursor key", {0x1B, 0x1B, '[', 'C'}, true, 0, 4},
      {"a control ends a sequence", {0x1B, '[', '\r'}, true, 0, 3},
      {"an X10 mouse report", {0x1B, '[', 'M', ' ', '!', '!'}, true, 0, 6},
      {"an X10 mouse report's bytes may be anything",
       {0x1B, '[', 'M', 0x1B, 0xFF, '['},
       true,
       0,
       6},
      {"an X10 mouse report cut short ends at the lull", {0x1B, '[', 'M', ' ', -1}, true, 0, 5},
      {"an SGR mouse report", {0x1B, '[', '<', '0', ';', '9', ';', '4', 'M'}, true, 0, 9},
      {"the Linux console's F1", {0x1B, '[', '[', 'A'}, true, 0, 4},
      {"a modifier after ESC O", {0x1B, 'O', '5', 'P'}, true, 0, 4},
  };
  for (const auto& c : cases) {
    board::KeyReader reader;
    std::optional<Key> key;
    size_t taken = 0;
    for (const int event : c.events) {
      if (key) break;
      ++taken;
      key = event < 0 ? reader.lull() : reader.byte(static_cast<uint8_t>(event));
    }
    EXPECT_EQ(key.has_value(), c.whole) << "case " << c.name;
    if (key) {
      EXPECT_EQ(key->character, c.character) << "case " << c.name;
      EXPECT_EQ(reader.state(), KeyState::Ground) << "case " << c.name;
    } else {
      EXPECT_EQ(reader.state(), c.state) << "case " << c.name;
    }
    EXPECT_EQ(taken, c.taken) << "case " << c.name;
  }
}

// Regression: the bytes of a sequence past the cap were keys of their own, typed.
TEST(KeyReader, ALongSequenceIsReadToItsEndAndCapped) {
  board::KeyReader reader;
  reader.byte(0x1B);
  reader.byte('[');
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(reader.byte('1')) << i;
  const std::optional<Key> key = reader.byte('B');
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, Kind::Sequence);
  EXPECT_EQ(key->length, board::kMaxSequenceBytes);
  EXPECT_TRUE(key->capped);
  // What follows is a key of its own.
  const std::optional<Key> next = reader.byte('q');
  ASSERT_TRUE(next);
  EXPECT_EQ(next->character, 'q');
}

// Every state's rows end in one that holds every byte, so that no byte falls through.
TEST(KeyTable, EveryStateTakesEveryByte) {
  for (const KeyState state :
       {KeyState::Ground, KeyState::Escape, KeyState::EscEscape, KeyState::CsiEntry, KeyState::Csi,
        KeyState::CsiBracket, KeyState::Ss3, KeyState::MouseButton, KeyState::MouseCol,
        KeyState::MouseRow}) {
    const auto rows = board::KeyRows(state);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().first, 0x00) << "state " << static_cast<int>(state);
    EXPECT_EQ(rows.back().last, 0xFF) << "state " << static_cast<int>(state);
  }
}

// The whole stage: the caller's packets (a lull between two means it passed) as the keys a
// reader above it sees, each written as its kind and the bytes sent for it.
std::string Describe(const Key& key) {
  std::string text = key.kind == Kind::Character ? "char"
                     : key.kind == Kind::Esc     ? "esc"
                     : key.kind == Kind::Alt     ? "alt"
                                                 : "seq";
  if (key.capped) text += "(capped)";
  text += ':';
  for (const uint8_t byte : key.sent()) {
    if (byte >= 0x21 && byte <= 0x7E) {
      text += static_cast<char>(byte);
    } else {
      static const char* hex = "0123456789ABCDEF";
      text += std::string("<") + hex[byte >> 4] + hex[byte & 15] + ">";
    }
  }
  return text;
}

TEST(CallerInput, PacketsBecomeWholeKeys) {
  const std::string lull = "LULL";  // a piece that stands for the lull passing
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> keys;
  } cases[] = {
      {"letters", {"ab"}, {"char:a", "char:b"}},
      {"cursor up in one packet", {"\x1b[A"}, {"seq:<1B>[A"}},
      {"cursor up split over two packets within the lull", {"\x1b", "[A"}, {"seq:<1B>[A"}},
      {"a sequence split after its start waits out a lull", {"\x1b[", lull, "A"}, {"seq:<1B>[A"}},
      {"Esc, then the lull, then a letter", {"\x1b", lull, "x"}, {"esc:<1B>", "char:x"}},
      {"Esc and a letter within the lull are one key", {"\x1b", "x"}, {"alt:<1B>x"}},
      {"application keys", {"\x1bOB\x1bOP"}, {"seq:<1B>OB", "seq:<1B>OP"}},
      {"a function key", {"\x1b[15~"}, {"seq:<1B>[15~"}},
      {"CR LF after a key", {"\x1b[B\r\n"}, {"seq:<1B>[B", "char:<0D>"}},
      {"CR NUL over two packets",
       {"a\r", std::string("\0b", 2)},
       {"char:a", "char:<0D>", "char:b"}},
      {"a lone LF is the same Enter", {"\n"}, {"char:<0D>"}},
      {"a CR ends a sequence and is taken with it; its LF is still its own",
       {"\x1b[1\r\n", "z"},
       {"seq:<1B>[1<0D>", "char:z"}},
      // 2 + 14 bytes are kept; the 6 digits over the cap and the final byte are the same key's.
      {"an overlong sequence is one key, capped",
       {"\x1b[" + std::string(20, '1') + "B", "z"},
       {"seq(capped):<1B>[" + std::string(board::kMaxSequenceBytes - 2, '1'), "char:z"}},
  };
  for (const auto& c : cases) {
    board::CallerInput input;
    std::vector<std::string> keys;
    for (const auto& piece : c.pieces) {
      if (piece == lull) {
        if (const auto key = input.lull()) keys.push_back(Describe(*key));
        continue;
      }
      for (const char byte : piece)
        if (const auto key = input.byte(static_cast<uint8_t>(byte))) keys.push_back(Describe(*key));
    }
    EXPECT_EQ(keys, c.keys) << "case " << c.name;
  }
}

}  // namespace
