// Real terminals' keys through the caller-input stage, as the module then reads them: each key's
// bytes as xterm, tmux, PuTTY, SyncTERM and xterm.js send them, the key code the module's own
// decoding table gives for what the stage hands on, or nothing.
#include "board/caller_input/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/caller_input/caller_input.h"
#include "board/host/key_names.h"
#include "module/input/escape_table.h"
#include "module/input/keys.h"

namespace {

namespace key = lightbar::key;

// The key codes the module decodes from `bytes`, as its key reads take them one by one.
std::vector<uint16_t> ModuleDecodes(const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == lightbar::kEscByte && i + 2 < bytes.size() &&
        lightbar::IsEscapeIntroducer(bytes[i + 1])) {
      keys.push_back(lightbar::EscapeSequenceKey(bytes[i + 1], bytes[i + 2]));
      i += 2;
    } else {
      keys.push_back(lightbar::SingleByteKey(bytes[i]));
    }
  }
  return keys;
}

// What the stage hands the host's key input for `sent`, the lull passing at the end.
std::vector<uint8_t> HostBytes(const std::string& sent) {
  board::CallerInput input;
  std::vector<uint8_t> out;
  const auto take = [&out](const board::Key& whole) {
    const board::ModuleKey form = board::ModuleKeyOf(whole);
    out.insert(out.end(), form.form().begin(), form.form().end());
  };
  for (const char byte : sent)
    if (const auto whole = input.byte(static_cast<uint8_t>(byte))) take(*whole);
  if (const auto whole = input.lull()) take(*whole);
  return out;
}

TEST(CallerKeys, EachTerminalsKeysAreTheModulesKeysOrNothing) {
  struct Case {
    const char* name;
    std::string sent;
    std::vector<uint16_t> module;  // empty: the key is dropped whole
  } cases[] = {
      // xterm (normal and application cursor keys, modifiers, function keys).
      {"xterm Down", "\x1b[B", {key::kDown}},
      {"xterm application Up", "\x1bOA", {key::kUp}},
      {"xterm Ctrl-Down", "\x1b[1;5B", {key::kDown}},
      {"xterm Shift-Down", "\x1b[1;2B", {key::kDown}},
      {"xterm Alt-Right", "\x1b[1;3C", {key::kRight}},
      {"xterm Ctrl-Shift-Left", "\x1b[1;6D", {key::kLeft}},
      {"xterm Home", "\x1b[H", {key::kHome}},
      {"xterm End", "\x1b[F", {key::kEnd}},
      {"xterm application Home", "\x1bOH", {key::kHome}},
      {"xterm application End", "\x1bOF", {key::kEnd}},
      {"xterm Ctrl-End", "\x1b[1;5F", {key::kEnd}},
      {"xterm Insert", "\x1b[2~", {key::kIns}},
      {"xterm Delete", "\x1b[3~", {key::kDel}},
      {"xterm Ctrl-Delete", "\x1b[3;5~", {key::kDel}},
      {"xterm PgUp", "\x1b[5~", {}},
      {"xterm Ctrl-PgDn", "\x1b[6;5~", {}},
      {"xterm F1", "\x1bOP", {key::kF1}},
      {"xterm Ctrl-F2", "\x1b[1;5Q", {key::kF2}},
      {"xterm F5", "\x1b[15~", {}},
      {"xterm F10", "\x1b[21~", {}},
      {"xterm Shift-F10", "\x1b[21;2~", {}},
      {"xterm F12", "\x1b[24~", {}},
      {"xterm Shift-Tab", "\x1b[Z", {}},
      {"xterm modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {}},
      {"xterm focus in", "\x1b[I", {}},
      {"xterm bracketed paste start", "\x1b[200~", {}},
      {"xterm Alt-c (meta sends escape)",
       "\x1b"
       "c",
       {}},
      {"xterm Backspace", "\x7f", {key::kDel}},
      {"xterm SGR mouse click", "\x1b[<0;10;4M", {}},
      {"xterm X10 mouse click", "\x1b[M !!", {}},
      // tmux (its own forms of Home and End, xterm-keys).
      {"tmux Home", "\x1b[1~", {key::kHome}},
      {"tmux End", "\x1b[4~", {key::kEnd}},
      {"tmux Ctrl-Up", "\x1b[1;5A", {key::kUp}},
      {"tmux Alt-Left", "\x1b[1;3D", {key::kLeft}},
      {"tmux F4", "\x1bOS", {key::kF4}},
      {"tmux F9", "\x1b[20~", {}},
      // PuTTY (ESC [ n ~ keys, Ctrl with the cursor keys in application form, Alt as ESC).
      {"PuTTY F1", "\x1b[11~", {key::kF1}},
      {"PuTTY F4", "\x1b[14~", {key::kF4}},
      {"PuTTY F5", "\x1b[15~", {}},
      {"PuTTY Ctrl-Up", "\x1bOA", {key::kUp}},
      {"PuTTY Alt-Right", "\x1b\x1b[C", {}},
      {"PuTTY Alt-Down, application", "\x1b\x1bOB", {}},
      {"PuTTY Linux-mode F1", "\x1b[[A", {key::kF1}},
      {"PuTTY Linux-mode F5", "\x1b[[E", {}},
      {"PuTTY rxvt-mode Home", "\x1b[7~", {key::kHome}},
      {"PuTTY rxvt-mode End", "\x1b[8~", {key::kEnd}},
      // SyncTERM (ANSI-BBS).
      {"SyncTERM Up", "\x1b[A", {key::kUp}},
      {"SyncTERM Home", "\x1b[H", {key::kHome}},
      {"SyncTERM End", "\x1b[K", {key::kEnd}},
      {"SyncTERM Insert", "\x1b[@", {key::kIns}},
      {"SyncTERM Delete", "\x7f", {key::kDel}},
      {"SyncTERM PgUp", "\x1b[V", {}},
      {"SyncTERM PgDn", "\x1b[U", {}},
      {"SyncTERM F1", "\x1bOP", {key::kF1}},
      {"SyncTERM F5", "\x1bOt", {}},
      {"SyncTERM F6", "\x1b[17~", {}},
      // xterm.js (the web page).
      {"xterm.js Right", "\x1b[C", {key::kRight}},
      {"xterm.js Shift-Up", "\x1b[1;2A", {key::kUp}},
      {"xterm.js End", "\x1b[F", {key::kEnd}},
      {"xterm.js Alt-Right", "\x1b[1;3C", {key::kRight}},
      {"xterm.js Alt-x", "\x1bx", {}},
      {"xterm.js F3", "\x1bOR", {key::kF3}},
      {"xterm.js F11", "\x1b[23~", {}},
      {"xterm.js SGR mouse release", "\x1b[<0;10;4m", {}},
      // Keys around the ones dropped are the caller's as typed.
      {"a lone Esc", "\x1b", {key::kEsc}},
      {"Esc twice quickly", "\x1b\x1b", {key::kEsc}},
      {"a letter after F10", "\x1b[21~a", {'a'}},
      {"Ctrl-Down, then Enter", "\x1b[1;5B\r", {key::kDown, '\r'}},
      {"an overlong sequence, then a letter", "\x1b[" + std::string(40, '1') + "~b", {'b'}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ModuleDecodes(HostBytes(c.sent)), c.module) << "case " << c.name;
}

// What the stage hands on for a key is what `call` sends for the same named key, the forms of
// the module's decoding table.
TEST(CallerKeys, TheFormsAreTheNamedKeysRemoteForms) {
  for (const board::TerminalKey& row : board::TerminalKeys()) {
    if (row.module.empty()) continue;
    bool named = false;
    for (const char* name :
         {"Up", "Down", "Left", "Right", "Home", "End", "Ins", "Del", "F1", "F2", "F3", "F4"})
      if (board::FindNamedKey(name)->remote == row.module) named = true;
    EXPECT_TRUE(named) << "final " << row.final << " parameter " << row.parameter;
  }
}

}  // namespace
