#include "board/caller_input/terminal_keys.h"

#include <algorithm>
#include <optional>

namespace board {

namespace {

constexpr uint8_t kEsc = 0x1B;

// The module's forms: its escape decoding table, DEL and 0xE0.
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEnd = "\x1b[K";
constexpr std::string_view kIns = "\xe0";
constexpr std::string_view kDel = "\x7f";
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kF3 = "\x1bOR";
constexpr std::string_view kF4 = "\x1bOS";
constexpr std::string_view kNone = "";

using enum SequenceShape;

// xterm, xterm.js, tmux, PuTTY, rxvt, the Linux console and the ANSI-BBS keys of SyncTERM.
constexpr TerminalKey kKeys[] = {
    // Cursor keys, normal and application forms; rxvt's Shift (ESC [ a) and Ctrl (ESC O a).
    {Csi, 0, 'A', kUp},
    {Csi, 0, 'B', kDown},
    {Csi, 0, 'C', kRight},
    {Csi, 0, 'D', kLeft},
    {Ss3, 0, 'A', kUp},
    {Ss3, 0, 'B', kDown},
    {Ss3, 0, 'C', kRight},
    {Ss3, 0, 'D', kLeft},
    {Csi, 0, 'a', kUp},
    {Csi, 0, 'b', kDown},
    {Csi, 0, 'c', kRight},
    {Csi, 0, 'd', kLeft},
    {Ss3, 0, 'a', kUp},
    {Ss3, 0, 'b', kDown},
    {Ss3, 0, 'c', kRight},
    {Ss3, 0, 'd', kLeft},
    // Home and End: xterm's ESC [ H / F and ESC O H / F, ANSI-BBS's End ESC [ K, and the
    // ESC [ n ~ forms (1 and 4: VT220, PuTTY, tmux; 7 and 8: rxvt).
    {Csi, 0, 'H', kHome},
    {Ss3, 0, 'H', kHome},
    {Csi, 1, '~', kHome},
    {Csi, 7, '~', kHome},
    {Csi, 0, 'F', kEnd},
    {Ss3, 0, 'F', kEnd},
    {Csi, 0, 'K', kEnd},
    {Csi, 4, '~', kEnd},
    {Csi, 8, '~', kEnd},
    // Ins and Del: ESC [ 2 ~ and ESC [ 3 ~; ANSI-BBS's Ins ESC [ @.
    {Csi, 2, '~', kIns},
    {Csi, 0, '@', kIns},
    {Csi, 3, '~', kDel},
    // PgUp and PgDn (ESC [ 5 ~ / 6 ~; ANSI-BBS's ESC [ V / U): no remote form in the module.
    {Csi, 5, '~', kNone},
    {Csi, 6, '~', kNone},
    {Csi, 0, 'V', kNone},
    {Csi, 0, 'U', kNone},
    // F1 to F4: ESC O P..S (and modified, ESC [ 1 ; 5 P), VT100's ESC [ 11 ~ .. 14 ~, the Linux
    // console's ESC [ [ A .. D.
    {Ss3, 0, 'P', kF1},
    {Ss3, 0, 'Q', kF2},
    {Ss3, 0, 'R', kF3},
    {Ss3, 0, 'S', kF4},
    {Csi, 0, 'P', kF1},
    {Csi, 0, 'Q', kF2},
    {Csi, 0, 'R', kF3},
    {Csi, 0, 'S', kF4},
    {Csi, 11, '~', kF1},
    {Csi, 12, '~', kF2},
    {Csi, 13, '~', kF3},
    {Csi, 14, '~', kF4},
    {CsiBracket, 0, 'A', kF1},
    {CsiBracket, 0, 'B', kF2},
    {CsiBracket, 0, 'C', kF3},
    {CsiBracket, 0, 'D', kF4},
};

constexpr uint16_t kMaxParameter = 9999;

ModuleKey Form(std::string_view bytes) {
  ModuleKey key;
  key.length = std::min(bytes.size(), key.bytes.size());
  std::copy_n(bytes.begin(), key.length, key.bytes.begin());
  return key;
}

// A sequence's shape, first parameter and final byte; none for one that has another shape
// (a private marker such as "<" or "?", intermediates, an Alt key's ESC ESC).
struct Parsed {
  SequenceShape shape = Csi;
  uint16_t parameter = 0;
  uint8_t final = 0;
};
std::optional<Parsed> Parse(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != kEsc) return std::nullopt;
  Parsed parsed;
  size_t at = 2;
  if (bytes[1] == 'O') {
    parsed.shape = Ss3;
  } else if (bytes[1] != '[') {
    return std::nullopt;
  } else if (bytes[2] == '[') {
    parsed.shape = CsiBracket;
    at = 3;
  }
  if (at >= bytes.size()) return std::nullopt;
  // The first parameter, then the modifiers and the rest after ';', which play no part.
  bool first = true;
  for (; at + 1 < bytes.size(); ++at) {
    const uint8_t byte = bytes[at];
    if (byte == ';') {
      first = false;
    } else if (byte >= '0' && byte <= '9') {
      if (first)
        parsed.parameter = static_cast<uint16_t>(
            std::min<int>(parsed.parameter * 10 + (byte - '0'), kMaxParameter));
    } else {
      return std::nullopt;
    }
  }
  parsed.final = bytes[at];
  if (parsed.final < 0x40 || parsed.final > 0x7E) return std::nullopt;
  // Before a letter the parameters are the modifiers (ESC [ 1 ; 5 A, ESC O 5 P): no part of the
  // key.
  if (parsed.final != '~') parsed.parameter = 0;
  return parsed;
}

}  // namespace

std::span<const TerminalKey> TerminalKeys() {
  return kKeys;
}

ModuleKey ModuleKeyOf(const Key& key) {
  switch (key.kind) {
    case Key::Kind::Character:
      return Form(std::string_view(reinterpret_cast<const char*>(&key.character), 1));
    case Key::Kind::Esc:
      return Form("\x1b");
    case Key::Kind::Alt:
      return {};
    case Key::Kind::Sequence:
      break;
  }
  if (key.capped) return {};
  const std::optional<Parsed> parsed = Parse(key.sent());
  if (!parsed) return {};
  for (const TerminalKey& row : kKeys)
    if (row.shape == parsed->shape && row.parameter == parsed->parameter &&
        row.final == parsed->final)
      return Form(row.module);
  return {};
}

}  // namespace board
