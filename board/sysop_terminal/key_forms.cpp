#include "board/sysop_terminal/key_forms.h"

#include "board/host/key_names.h"
#include "pc/cp437.h"

namespace board {

namespace {

constexpr KeyForm kForms[] = {
    // Cursor keys: normal and application cursor-key mode.
    {"\x1b[A", "Up"},
    {"\x1bOA", "Up"},
    {"\x1b[B", "Down"},
    {"\x1bOB", "Down"},
    {"\x1b[C", "Right"},
    {"\x1bOC", "Right"},
    {"\x1b[D", "Left"},
    {"\x1bOD", "Left"},
    {"\x1b[H", "Home"},
    {"\x1bOH", "Home"},
    {"\x1b[1~", "Home"},
    {"\x1b[7~", "Home"},
    {"\x1b[F", "End"},
    {"\x1bOF", "End"},
    {"\x1b[4~", "End"},
    {"\x1b[8~", "End"},
    {"\x1b[2~", "Ins"},
    {"\x1b[3~", "Del"},
    {"\x1b[5~", "PgUp"},
    {"\x1b[6~", "PgDn"},
    // Function keys: VT100 forms for F1-F4, then the VT220 numbers; the Linux console's F1-F5.
    {"\x1bOP", "F1"},
    {"\x1bOQ", "F2"},
    {"\x1bOR", "F3"},
    {"\x1bOS", "F4"},
    {"\x1b[11~", "F1"},
    {"\x1b[12~", "F2"},
    {"\x1b[13~", "F3"},
    {"\x1b[14~", "F4"},
    {"\x1b[[A", "F1"},
    {"\x1b[[B", "F2"},
    {"\x1b[[C", "F3"},
    {"\x1b[[D", "F4"},
    {"\x1b[[E", "F5"},
    {"\x1b[15~", "F5"},
    {"\x1b[17~", "F6"},
    {"\x1b[18~", "F7"},
    {"\x1b[19~", "F8"},
    {"\x1b[20~", "F9"},
    {"\x1b[21~", "F10"},
    // Ctrl with the horizontal cursor keys: xterm's modifier form, rxvt's.
    {"\x1b[1;5D", "CtrlLeft"},
    {"\x1b[1;5C", "CtrlRight"},
    {"\x1bOd", "CtrlLeft"},
    {"\x1bOc", "CtrlRight"},
    // Alt with a letter: ESC before it, as xterm (meta sends escape) and tmux send it.
    {"\x1b"
     "f",
     "AltF"},
    {"\x1bg", "AltG"},
};

TerminalKey Named(const char* name) {
  return {TerminalKey::Kind::Named, name, 0};
}

}  // namespace

std::span<const KeyForm> EscapeKeyForms() {
  return kForms;
}

TerminalKey KeyForCharacter(char32_t typed) {
  switch (typed) {
    case U'\r':
    case U'\n':
      return Named("Enter");
    case 0x1B:
      return Named("Esc");
    case U' ':
      return Named("Space");
    case U'\t':
      return Named("Tab");
    case 0x03:
      return {TerminalKey::Kind::Interrupt, {}, 0};
    case 0x7F:  // what most terminals send for Backspace
      return {TerminalKey::Kind::Character, {}, 0x08};
    default:
      break;
  }
  if (const auto byte = pc::Cp437Byte(typed); byte && *byte != 0)
    return {TerminalKey::Kind::Character, {}, *byte};
  return {};
}

std::optional<pc::KeyStroke> LocalPress(const TerminalKey& key) {
  switch (key.kind) {
    case TerminalKey::Kind::Named:
      if (const NamedKey* named = FindNamedKey(key.name)) return named->press;
      return std::nullopt;
    case TerminalKey::Kind::Character:
      if (key.character == 0x08) return pc::KeyStroke{0x0E, 0x08};  // Backspace
      return pc::KeyStroke{0, key.character};
    default:
      return std::nullopt;
  }
}

std::vector<uint8_t> RemoteBytes(const TerminalKey& key) {
  switch (key.kind) {
    case TerminalKey::Kind::Named:
      if (const NamedKey* named = FindNamedKey(key.name))
        return {named->remote.begin(), named->remote.end()};
      return {};
    case TerminalKey::Kind::Character:
      return {key.character};
    default:
      return {};
  }
}

}  // namespace board
