// The terminal's keys as xterm and tmux send them, read through the terminal session on a
// pseudo terminal, and the PC key presses they become.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "board/scripted/scripted_caller.h"
#include "board/sysop_terminal/curses.h"
#include "board/sysop_terminal/key_forms.h"
#include "board/sysop_terminal/terminal.h"
#include "sysop_terminal/pty.h"

namespace {

using Kind = board::TerminalKey::Kind;

// One key as typed on the terminal, and the kind, name and character that nextKey() must report
// for it.
struct KeyCase {
  const char* name;
  const char* bytes;
  Kind kind;
  const char* key;  // the key token, for Kind::Named
  // The key as a code page 437 byte, for Kind::Character; 0 for the other kinds.
  uint8_t character;
};

// Several byte forms may give one key, as the three for Home do. Alt-f is written as two literals
// because a hex escape takes every hex digit that follows: "\x1bf" would be one number, while the
// g in "\x1bg" ends the escape by itself. Typed characters arrive as UTF-8 and come out as one
// byte: C3 A9 becomes 0x82, E2 95 94 becomes 0xC9. The DEL byte 0x7F is reported as backspace,
// 0x08.
const KeyCase kKeyCases[] = {
    {"up", "\x1b[A", Kind::Named, "Up", 0},
    {"up, application mode", "\x1bOA", Kind::Named, "Up", 0},
    {"down", "\x1b[B", Kind::Named, "Down", 0},
    {"down, application mode", "\x1bOB", Kind::Named, "Down", 0},
    {"right", "\x1b[C", Kind::Named, "Right", 0},
    {"right, application mode", "\x1bOC", Kind::Named, "Right", 0},
    {"left", "\x1b[D", Kind::Named, "Left", 0},
    {"left, application mode", "\x1bOD", Kind::Named, "Left", 0},
    {"home", "\x1b[H", Kind::Named, "Home", 0},
    {"home, application mode", "\x1bOH", Kind::Named, "Home", 0},
    {"home, VT220", "\x1b[1~", Kind::Named, "Home", 0},
    {"end", "\x1b[F", Kind::Named, "End", 0},
    {"end, application mode", "\x1bOF", Kind::Named, "End", 0},
    {"end, VT220", "\x1b[4~", Kind::Named, "End", 0},
    {"insert", "\x1b[2~", Kind::Named, "Ins", 0},
    {"delete", "\x1b[3~", Kind::Named, "Del", 0},
    {"page up", "\x1b[5~", Kind::Named, "PgUp", 0},
    {"page down", "\x1b[6~", Kind::Named, "PgDn", 0},
    {"F1", "\x1bOP", Kind::Named, "F1", 0},
    {"F2", "\x1bOQ", Kind::Named, "F2", 0},
    {"F3", "\x1bOR", Kind::Named, "F3", 0},
    {"F4", "\x1bOS", Kind::Named, "F4", 0},
    {"F5", "\x1b[15~", Kind::Named, "F5", 0},
    {"F6", "\x1b[17~", Kind::Named, "F6", 0},
    {"F7", "\x1b[18~", Kind::Named, "F7", 0},
    {"F8", "\x1b[19~", Kind::Named, "F8", 0},
    {"F9", "\x1b[20~", Kind::Named, "F9", 0},
    {"F10", "\x1b[21~", Kind::Named, "F10", 0},
    {"ctrl-left", "\x1b[1;5D", Kind::Named, "CtrlLeft", 0},
    {"ctrl-right", "\x1b[1;5C", Kind::Named, "CtrlRight", 0},
    {"alt-f",
     "\x1b"
     "f",
     Kind::Named, "AltF", 0},
    {"alt-g", "\x1bg", Kind::Named, "AltG", 0},
    {"enter", "\r", Kind::Named, "Enter", 0},
    {"tab", "\t", Kind::Named, "Tab", 0},
    {"space", " ", Kind::Named, "Space", 0},
    {"letter", "q", Kind::Character, "", 'q'},
    {"capital", "B", Kind::Character, "", 'B'},
    {"digit", "7", Kind::Character, "", '7'},
    {"accented letter", "\xc3\xa9", Kind::Character, "", 0x82},
    {"box drawing", "\xe2\x95\x94", Kind::Character, "", 0xC9},
    {"backspace", "\x7f", Kind::Character, "", 0x08},
    {"ctrl-c", "\x03", Kind::Interrupt, "", 0},
};

// Terminal types whose descriptions differ in the key forms they know.
const char* const kTypes[] = {"xterm-256color", "tmux-256color", "xterm", "screen"};

// Runs every key on every terminal type. The keys of one type share a session, so bytes left from
// one case would spill into the next.
TEST(TerminalKeys, XtermAndTmuxFormsGiveTheirKeys) {
  for (const char* type : kTypes) {
    test::Pty pty;
    board::Terminal terminal({pty.slavePath(), type, false});
    for (const KeyCase& c : kKeyCases) {
      pty.type(c.bytes);
      const board::TerminalKey key = terminal.nextKey(2000);
      EXPECT_EQ(key.kind, c.kind) << "case " << c.name << " on " << type;
      EXPECT_EQ(key.name, c.key) << "case " << c.name << " on " << type;
      EXPECT_EQ(key.character, c.character) << "case " << c.name << " on " << type;
      // A sequence understood only in part would give its remaining bytes as further keys.
      // Draining them here fails the case that caused them and leaves the next one a clean start.
      int leftOver = 0;
      while (terminal.nextKey(0).kind != Kind::None) ++leftOver;
      EXPECT_EQ(leftOver, 0) << "case " << c.name << " on " << type;
    }
  }
}

// All the bytes go out in one write, so the keys must be told apart by their form and not by
// pauses: a, ESC [ B, b, ESC f, c. The literal is split before "fc" because both letters are hex
// digits and would join the escape.
TEST(TerminalKeys, KeysTypedTogetherComeOneByOne) {
  test::Pty pty;
  board::Terminal terminal({pty.slavePath(), "xterm-256color", false});
  pty.type(
      "a\x1b[Bb\x1b"
      "fc");
  const char* expected[] = {"a", "Down", "b", "AltF", "c"};
  for (const char* want : expected) {
    const board::TerminalKey key = terminal.nextKey(1000);
    // A character key has an empty name, so its character stands in for the name in the
    // comparison.
    const std::string got =
        key.kind == Kind::Character ? std::string(1, static_cast<char>(key.character)) : key.name;
    EXPECT_EQ(got, want);
  }
}

// A lone Esc waits the terminal's short escape delay, not the curses default of a second: the
// delay that curses uses is read back, so no clock of the machine's decides the test.
TEST(TerminalKeys, ALoneEscReachesTheModuleQuickly) {
  test::Pty pty;
  board::Terminal terminal({pty.slavePath(), "xterm-256color", false});
  pty.type("\x1b");
  // Esc also begins the longer sequences, so it can be reported alone only once the escape delay
  // has passed; the limit of 5000 ms leaves ample room for that.
  const board::TerminalKey key = terminal.nextKey(5000);
  EXPECT_EQ(key.name, "Esc");
  EXPECT_GT(get_escdelay(), 0);
  EXPECT_LT(get_escdelay(), 1000);
}

// The wait for a key ends at its limit: at least the time asked for, and no key.
TEST(TerminalKeys, NoKeyWithinTheTimeLimit) {
  test::Pty pty;
  board::Terminal terminal({pty.slavePath(), "xterm-256color", false});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal.nextKey(55).kind, Kind::None);
  const auto took = std::chrono::steady_clock::now() - start;
  // The bound lies 5 ms under the limit asked for, which leaves room for rounding in the wait.
  EXPECT_GE(took, std::chrono::milliseconds(50));
  EXPECT_LT(took, std::chrono::seconds(30));  // it ends; no machine is that slow
  // Running out of time must not count as losing the terminal: gone() stays empty.
  EXPECT_EQ(terminal.gone(), "");
}

// The terminal is already closed when nextKey() is called. The result has kind None, the same as
// after a timeout, and gone() is what tells the two apart.
TEST(TerminalKeys, AHangUpOfTheTerminalEndsTheKeys) {
  test::Pty pty;
  board::Terminal terminal({pty.slavePath(), "xterm-256color", false});
  pty.hangUp();
  EXPECT_EQ(terminal.nextKey(-1).kind, Kind::None);
  EXPECT_EQ(terminal.gone(), "terminal closed");
}

TEST(TerminalKeys, UnknownTerminalTypeIsAnError) {
  test::Pty pty;
  // The slave exists here, so the type alone causes the error; in the check below the type is
  // known and the path is what fails.
  EXPECT_THROW(board::Terminal({pty.slavePath(), "no-such-terminal-type", false}),
               board::TerminalError);
  EXPECT_THROW(board::Terminal({"/nonexistent/tty", "xterm", false}), board::TerminalError);
}

// The set holds strings, so two forms with equal bytes collide wherever their literals are stored.
// The messages print from the second byte on, which keeps a raw ESC out of the test log.
TEST(KeyForms, EveryFormNamesAKeyTokenOnce) {
  std::set<std::string> seen;
  for (const board::KeyForm& form : board::EscapeKeyForms()) {
    EXPECT_EQ(form.bytes[0], '\x1b') << form.bytes + 1;
    EXPECT_TRUE(seen.insert(form.bytes).second) << "twice: " << form.bytes + 1;
    EXPECT_NO_THROW(board::ParseKeyTokens(form.key)) << form.key;
    EXPECT_GT(std::string(form.key).size(), 1u) << form.key;
  }
}

// Checks both directions a key can take: the scan code and character of a local press, and the
// bytes for a remote caller. Up has scan code 0x48 and character 0, Enter has both (0x1C, 0x0D),
// and a plain letter has only its character, with scan code 0. The remote bytes keep code page
// 437, so 0x82 stays one byte.
TEST(KeyForms, TerminalKeysPressThePcKeysOfTheirTokens) {
  struct Case {
    const char* name;
    board::TerminalKey key;
    uint8_t scanCode;
    uint8_t character;
    std::string remote;
  } cases[] = {
      {"up", {Kind::Named, "Up", 0}, 0x48, 0, "\x1b[A"},
      {"alt-f",
       {Kind::Named, "AltF", 0},
       0x21,
       0,
       "\x1b"
       "f"},
      {"F9", {Kind::Named, "F9", 0}, 0x43, 0, "\x1b[20~"},
      {"ctrl-right", {Kind::Named, "CtrlRight", 0}, 0x74, 0, "\x1b[1;5C"},
      {"enter", {Kind::Named, "Enter", 0}, 0x1C, 0x0D, "\r"},
      {"esc", {Kind::Named, "Esc", 0}, 0x01, 0x1B, "\x1b"},
      {"space", {Kind::Named, "Space", 0}, 0x39, 0x20, " "},
      {"tab", {Kind::Named, "Tab", 0}, 0x0F, 0x09, "\t"},
      {"backspace", {Kind::Character, "", 0x08}, 0x0E, 0x08, "\x08"},
      {"letter", {Kind::Character, "", 'x'}, 0, 'x', "x"},
      {"cp437", {Kind::Character, "", 0x82}, 0, 0x82, "\x82"},
  };
  for (const Case& c : cases) {
    const auto press = board::LocalPress(c.key);
    // The press is optional; stopping here keeps the lines below from reading an empty one.
    ASSERT_TRUE(press) << "case " << c.name;
    EXPECT_EQ(press->scanCode, c.scanCode) << "case " << c.name;
    EXPECT_EQ(press->character, c.character) << "case " << c.name;
    const auto bytes = board::RemoteBytes(c.key);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.remote) << "case " << c.name;
  }
  // An interrupt and a missing key press nothing on the PC's keyboard, so the result is empty.
  EXPECT_FALSE(board::LocalPress({Kind::Interrupt, "", 0}));
  EXPECT_FALSE(board::LocalPress({Kind::None, "", 0}));
}

}  // namespace
