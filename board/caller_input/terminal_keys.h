// What a whole key of a real terminal is for the host's key input: the form in which the module
// decodes that key (its ESC [ x and ESC O x, DEL for Del, 0xE0 for Ins), or nothing. A modified
// cursor key (ESC [ 1 ; 5 B) is the cursor key, ESC O x the same as ESC [ x, and the ESC [ n ~
// forms of Home, End, Ins and Del are those keys; an Alt key (ESC x, ESC ESC [ C), a key the
// module has no remote form for (PgUp, F5 and on), a mouse report and any other sequence give
// nothing, so that no part of them is ever typed. Each terminal key is a row of the table in
// terminal_keys.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "board/caller_input/key_reader.h"

namespace board {

struct ModuleKey {
  std::array<uint8_t, 3> bytes = {};
  size_t length = 0;

  std::span<const uint8_t> form() const { return {bytes.data(), length}; }
  bool empty() const { return length == 0; }
};

// How a sequence is built: ESC [ params final, ESC O params final, ESC [ [ final.
enum class SequenceShape : uint8_t { Csi, Ss3, CsiBracket };

// One key of a terminal's: the shape, the first parameter of an ESC [ n ~ key (0 for the others,
// whose parameters are modifiers), the final byte, and what the module reads for it (empty: a key
// it has no remote form for).
struct TerminalKey {
  SequenceShape shape;
  uint16_t parameter;
  uint8_t final;
  std::string_view module;
};
std::span<const TerminalKey> TerminalKeys();

// The module's form of `key`; empty when the key is dropped.
ModuleKey ModuleKeyOf(const Key& key);

}  // namespace board
