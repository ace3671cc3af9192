/*
 * Turns a script into key tokens and plays them to the board, moving a virtual clock instead of
 * sleeping. ParseKeyTokens checks the whole script up front, so a bad token throws before any is
 * played. The board then pulls input through awaitInput and idle, which share the position next_
 * and hand tokens to apply; it picks the caller's line or the local keyboard.
 */
#include "board/scripted/scripted_caller.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "board/board.h"
#include "board/host/key_names.h"

namespace board {

namespace {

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
      seconds = std::stod(number, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The used count rejects trailing text: "2s" converts one of its two characters. The negated
    // comparison also catches NaN, and the upper bound of 366 days shuts out infinity and keeps
    // the milliseconds well within int64_t.
    if (number.empty() || used != number.size() || !(seconds >= 0) || seconds > 86400 * 366)
      throw std::invalid_argument("bad key token '" + std::string(text) +
                                  "': wait:S needs a number of seconds");
    token.kind = KeyToken::Kind::Wait;
    token.waitMs = static_cast<int64_t>(std::llround(seconds * 1000));
    token.name = std::string(text);
    return token;
  }
  if (text.starts_with("hex:")) {
    const std::string_view digits = text.substr(4);
    if (digits.empty() || digits.size() % 2 != 0)
      throw std::invalid_argument("bad key token '" + std::string(text) +
                                  "': hex: needs pairs of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2) {
      const int high = HexDigit(digits[i]);
      const int low = HexDigit(digits[i + 1]);
      if (high < 0 || low < 0)
        throw std::invalid_argument("bad key token '" + std::string(text) +
                                    "': hex: needs pairs of hex digits");
      // "1B" gives 1 * 16 + 11 = 27, one byte.
      token.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    token.kind = KeyToken::Kind::Bytes;
    token.name = std::string(text);
    return token;
  }
  // The kind stays at its default, Key. A typed space has to be written as Space, since the script
  // is split at spaces.
  if (text.size() == 1 || FindNamedKey(text) != nullptr) {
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
    if (script[at] == ' ') {
      ++at;
      continue;
    }
    // find returns npos for the last token, so min ends it at the end of the script.
    const size_t end = std::min(script.find(' ', at), script.size());
    tokens.push_back(ParseToken(script.substr(at, end - at)));
    at = end;
  }
  return tokens;
}

pc::KeyStroke LocalKeyStroke(const KeyToken& token) {
  if (const NamedKey* key = FindNamedKey(token.name)) return key->press;
  // Not a named key, so the name is the single character ParseToken let through; an empty name
  // would break this.
  return {0, static_cast<uint8_t>(token.name[0])};
}

std::vector<uint8_t> RemoteKeyBytes(const KeyToken& token) {
  if (const NamedKey* key = FindNamedKey(token.name))
    return {key->remote.begin(), key->remote.end()};
  return {static_cast<uint8_t>(token.name[0])};
}

void ScriptedCaller::apply(Board& board, const KeyToken& token) {
  switch (token.kind) {
    case KeyToken::Kind::Wait:
      clock_.advance(token.waitMs);
      break;
    case KeyToken::Kind::Bytes:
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
    // The position moves on before the token is applied, so no token is played twice.
    const KeyToken& token = tokens_[next_++];
    apply(board, token);
    // Waits only advance the clock, so the loop goes on to the first token that gives input:
    // "wait:2 wait:3 Enter" passes 5000 ms and presses Enter in one call.
    if (token.kind != KeyToken::Kind::Wait) return true;
  }
  return false;
}

bool ScriptedCaller::idle(Board& board) {
  clock_.advance(kTimerTickMs);
  // Input the board has not yet taken holds the script back, though the clock has already moved
  // one tick.
  if (board.inputWaiting()) return true;
  if (next_ >= tokens_.size()) return false;
  // One token per call, and a wait counts too, so true here does not promise that input has
  // arrived.
  apply(board, tokens_[next_++]);
  return true;
}

}  // namespace board
