/*
 * Plays a scripted caller's keys to the board on a virtual clock, with its own table of named
 * keys. That table serves three steps: ParseToken accepts a name by it, LocalKeyStroke takes the
 * scan code and character from it, and RemoteKeyBytes takes the terminal sequence. Parsing
 * finishes before play starts; after that awaitInput and idle advance the shared position next_
 * through the tokens, and apply delivers each one.
 */
#include "board/scripted_caller.h"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include "board/board.h"

namespace board {

namespace {

// A character of 0 marks a key that types none, such as an arrow, and is told apart by its scan
// code alone; Enter, Esc, Space and Tab carry both.
struct NamedKey {
  uint8_t scanCode;
  uint8_t character;
  const char* remote;  // what an ANSI terminal sends
};

// Built on the first call and shared from then on. The transparent comparison std::less<> lets a
// string_view be looked up without making a std::string of it.
const std::map<std::string, NamedKey, std::less<>>& NamedKeys() {
  // AltF's sequence is written as two literals because f is a hex digit: joined, the escape would
  // read on as \x1bf. AltG needs no split, as g is not one.
  static const std::map<std::string, NamedKey, std::less<>> keys = {
      {"Up", {0x48, 0, "\x1b[A"}},       {"Down", {0x50, 0, "\x1b[B"}},
      {"Left", {0x4B, 0, "\x1b[D"}},     {"Right", {0x4D, 0, "\x1b[C"}},
      {"Home", {0x47, 0, "\x1b[H"}},     {"End", {0x4F, 0, "\x1b[K"}},
      {"PgUp", {0x49, 0, "\x1b[5~"}},    {"PgDn", {0x51, 0, "\x1b[6~"}},
      {"Ins", {0x52, 0, "\xe0"}},        {"Del", {0x53, 0, "\x7f"}},
      {"F1", {0x3B, 0, "\x1bOP"}},       {"F2", {0x3C, 0, "\x1bOQ"}},
      {"F3", {0x3D, 0, "\x1bOR"}},       {"F4", {0x3E, 0, "\x1bOS"}},
      {"F5", {0x3F, 0, "\x1b[15~"}},     {"F6", {0x40, 0, "\x1b[17~"}},
      {"F7", {0x41, 0, "\x1b[18~"}},     {"F8", {0x42, 0, "\x1b[19~"}},
      {"F9", {0x43, 0, "\x1b[20~"}},     {"F10", {0x44, 0, "\x1b[21~"}},
      {"AltF", {0x21, 0, "\x1b" "f"}},   {"AltG", {0x22, 0, "\x1bg"}},
      {"CtrlLeft", {0x73, 0, "\x1b[1;5D"}}, {"CtrlRight", {0x74, 0, "\x1b[1;5C"}},
      {"Enter", {0x1C, 0x0D, "\r"}},     {"Esc", {0x01, 0x1B, "\x1b"}},
      {"Space", {0x39, 0x20, " "}},      {"Tab", {0x0F, 0x09, "\t"}},
  };
  return keys;
}

// Returns -1 for a character that is no hex digit; ParseToken tests both digits of a pair before
// combining them.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

KeyToken ParseToken(std::string_view text) {
  KeyToken token;
  if (text.starts_with("wait:")) {
    const std::string number(text.substr(5));
    size_t used = 0;
    double seconds = -1;
    try {
      // stod throws for text that is no number or is out of range. Setting used to 0 sends those
      // cases to the same error as trailing text, so callers see only invalid_argument with the
      // token named.
      seconds = std::stod(number, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (number.empty() || used != number.size() || !(seconds >= 0) || seconds > 86400 * 366)
      throw std::invalid_argument("bad key token '" + std::string(text) +
                                  "': wait:S needs a number of seconds");
    token.kind = KeyToken::Kind::Wait;
    // Rounded to the nearest millisecond: wait:1.5 becomes 1500, and wait:0.0004 becomes 0.
    token.waitMs = static_cast<int64_t>(std::llround(seconds * 1000));
    token.name = std::string(text);
    return token;
  }
  if (text.starts_with("hex:")) {
    const std::string_view digits = text.substr(4);
    // An odd count would leave the last digit without a partner and make the loop below read past
    // the end.
    if (digits.empty() || digits.size() % 2 != 0)
      throw std::invalid_argument("bad key token '" + std::string(text) +
                                  "': hex: needs pairs of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2) {
      const int high = HexDigit(digits[i]);
      const int low = HexDigit(digits[i + 1]);
      if (high < 0 || low < 0)
        throw std::invalid_argument("bad key token '" + std::string(text) +
                                    "': hex: needs pairs of hex digits");
      token.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    token.kind = KeyToken::Kind::Bytes;
    token.name = std::string(text);
    return token;
  }
  // The prefixes were tested before this, so what is left is one character or a name from the
  // table, matched with its exact case: "enter" is refused.
  if (text.size() == 1 || NamedKeys().count(text) != 0) {
    token.name = std::string(text);
    return token;
  }
  throw std::invalid_argument("unknown key token '" + std::string(text) + "'");
}

}  // namespace

std::vector<KeyToken> ParseKeyTokens(std::string_view script) {
  std::vector<KeyToken> tokens;
  size_t at = 0;
  while (at < script.size()) {
    // Runs of spaces are skipped, so they make no empty tokens, and a script that is empty or all
    // spaces gives an empty list.
    if (script[at] == ' ') {
      ++at;
      continue;
    }
    const size_t end = std::min(script.find(' ', at), script.size());
    tokens.push_back(ParseToken(script.substr(at, end - at)));
    at = end;
  }
  return tokens;
}

pc::KeyStroke LocalKeyStroke(const KeyToken& token) {
  auto it = NamedKeys().find(token.name);
  if (it != NamedKeys().end()) return {it->second.scanCode, it->second.character};
  // A typed character has no scan code here, only its own value.
  return {0, static_cast<uint8_t>(token.name[0])};
}

std::vector<uint8_t> RemoteKeyBytes(const KeyToken& token) {
  auto it = NamedKeys().find(token.name);
  if (it == NamedKeys().end()) return {static_cast<uint8_t>(token.name[0])};
  // The length is found by the terminating zero, so a sequence in the table cannot contain a zero
  // byte.
  const std::string_view bytes(it->second.remote);
  return {bytes.begin(), bytes.end()};
}

void ScriptedCaller::apply(Board& board, const KeyToken& token) {
  switch (token.kind) {
    case KeyToken::Kind::Wait:
      clock_.advance(token.waitMs);
      break;
    case KeyToken::Kind::Bytes:
      // Raw bytes go to the line even when the caller is local; remote_ decides only for keys.
      board.receiveLine(token.bytes);
      break;
    case KeyToken::Kind::Key:
      if (remote_) {
        board.receiveLine(RemoteKeyBytes(token));
      } else {
        board.pressKey(LocalKeyStroke(token));
      }
      break;
  }
}

bool ScriptedCaller::awaitInput(Board& board) {
  while (next_ < tokens_.size()) {
    const KeyToken& token = tokens_[next_++];
    apply(board, token);
    if (token.kind != KeyToken::Kind::Wait) return true;
  }
  // The script ran out, perhaps after trailing waits that have still moved the clock.
  return false;
}

bool ScriptedCaller::idle(Board& board) {
  // Each idle call costs one timer tick, so virtual time passes even when the script has nothing
  // left to play.
  clock_.advance(kTimerTickMs);
  if (board.inputWaiting()) return true;
  if (next_ >= tokens_.size()) return false;
  apply(board, tokens_[next_++]);
  return true;
}

}  // namespace board
