/*
 * Maps key names to a local key press and to the bytes a terminal sends, from one fixed table
 * searched in order. AltF spells its letter as \x66 because in "\x1bf" the f would be read as
 * another hex digit of the escape; the g of AltG is no hex digit and needs no such care.
 */
#include "board/host/key_names.h"

#include <algorithm>
#include <iterator>

namespace board {

namespace {

// Extended keys have character 0 and their PC scan code; Enter, Esc, Space and Tab are
// character keys with theirs.
constexpr NamedKey kKeys[] = {
    {"Up", {0x48, 0}, "\x1b[A"},
    {"Down", {0x50, 0}, "\x1b[B"},
    {"Left", {0x4B, 0}, "\x1b[D"},
    {"Right", {0x4D, 0}, "\x1b[C"},
    {"Home", {0x47, 0}, "\x1b[H"},
    {"End", {0x4F, 0}, "\x1b[K"},
    {"PgUp", {0x49, 0}, "\x1b[5~"},
    {"PgDn", {0x51, 0}, "\x1b[6~"},
    {"Ins", {0x52, 0}, "\xe0"},
    {"Del", {0x53, 0}, "\x7f"},
    {"F1", {0x3B, 0}, "\x1bOP"},
    {"F2", {0x3C, 0}, "\x1bOQ"},
    {"F3", {0x3D, 0}, "\x1bOR"},
    {"F4", {0x3E, 0}, "\x1bOS"},
    {"F5", {0x3F, 0}, "\x1b[15~"},
    {"F6", {0x40, 0}, "\x1b[17~"},
    {"F7", {0x41, 0}, "\x1b[18~"},
    {"F8", {0x42, 0}, "\x1b[19~"},
    {"F9", {0x43, 0}, "\x1b[20~"},
    {"F10", {0x44, 0}, "\x1b[21~"},
    {"AltF", {0x21, 0}, "\x1b\x66"},  // ESC f
    {"AltG", {0x22, 0}, "\x1bg"},
    {"CtrlLeft", {0x73, 0}, "\x1b[1;5D"},
    {"CtrlRight", {0x74, 0}, "\x1b[1;5C"},
    {"Enter", {0x1C, 0x0D}, "\r"},
    {"Esc", {0x01, 0x1B}, "\x1b"},
    {"Space", {0x39, 0x20}, " "},
    {"Tab", {0x0F, 0x09}, "\t"},
};

}  // namespace

// The match is exact, so "up" does not find "Up". The result points into the constant table and
// stays valid throughout the program.
const NamedKey* FindNamedKey(std::string_view name) {
  const auto* at = std::find_if(std::begin(kKeys), std::end(kKeys),
                                [name](const NamedKey& key) { return key.name == name; });
  return at != std::end(kKeys) ? at : nullptr;
}

}  // namespace board
