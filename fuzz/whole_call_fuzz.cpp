// A whole call of the module (linked in, loaded through its header) on a random menu directory,
// driven by random key tokens of a local or a remote caller, through the real board. Every call
// ends on "Esc Esc Esc Enter", added after the tokens. Afterwards: the call returned, no hook is
// installed, edit mode is off, exactly one character waits in the keyboard buffer, nothing
// outside the screen was written, and the highlight file holds whole records, changed only where
// the editor may change them; a remote caller changes nothing at all and never reaches edit mode.
//
// Input: a flags byte (bit 0: remote caller; bit 1: an argument, the next byte; bit 2: settings
// without the module's capability bits), the argument byte, the menu directory (see
// fuzz/support/menu_dir.h), then tokens: a byte each (b % 64: 0..27 named keys, 28 wait:1,
// 29 wait:6, 30 hex: of 1 + next % 6 bytes, 31 the next byte typed, 32..63 a character).
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host/host_slots.h"
#include "board/host/module_loader.h"
#include "board/menu_files/menu_screen.h"
#include "board/scripted/scripted_caller.h"
#include "fuzz/support/check.h"
#include "fuzz/support/menu_dir.h"
#include "module/frame/call_state.h"
#include "module/frame/entry.h"
#include "module/input/hooks.h"
#include "module/menu/menu_data.h"

namespace {

using board::KeyToken;

const char* const kNamedKeys[] = {"Up",   "Down",     "Left",      "Right", "Home", "End",   "PgUp",
                                  "PgDn", "Ins",      "Del",       "F1",    "F2",   "F3",    "F4",
                                  "F5",   "F6",       "F7",        "F8",    "F9",   "F10",   "AltF",
                                  "AltG", "CtrlLeft", "CtrlRight", "Enter", "Esc",  "Space", "Tab"};
constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUV0123456789";
static_assert(sizeof kNamedKeys / sizeof kNamedKeys[0] == 28 && sizeof kCharacters == 33);

KeyToken Named(const char* name) {
  KeyToken token;
  token.name = name;
  return token;
}

KeyToken Typed(uint8_t character) {
  KeyToken token;
  token.name = std::string(1, static_cast<char>(character));
  return token;
}

std::vector<KeyToken> ReadTokens(fuzz::FuzzInput& in) {
  std::vector<KeyToken> tokens;
  while (!in.empty()) {
    const int choice = in.byte() % 64;
    if (choice < 28) {
      tokens.push_back(Named(kNamedKeys[choice]));
    } else if (choice < 30) {
      KeyToken token;
      token.kind = KeyToken::Kind::Wait;
      token.waitMs = choice == 28 ? 1000 : 6000;
      tokens.push_back(token);
    } else if (choice == 30) {
      KeyToken token;
      token.kind = KeyToken::Kind::Bytes;
      const auto bytes = in.take(1 + in.byte() % 6);
      token.bytes.assign(bytes.begin(), bytes.end());
      tokens.push_back(token);
    } else if (choice == 31) {
      tokens.push_back(Typed(in.byte()));
    } else {
      tokens.push_back(Typed(static_cast<uint8_t>(kCharacters[choice - 32])));
    }
  }
  for (const char* name : {"Esc", "Esc", "Esc", "Enter"}) tokens.push_back(Named(name));
  return tokens;
}

board::LoadedModule& Module() {
  static std::unique_ptr<board::LoadedModule> module =
      board::LoadedModule::InProcess(PexModuleHeader, "C:\\PB\\LIGHTBAR.PEX");
  return *module;
}

bool IsDirectory(const std::string& path) {
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool AllZero(const uint8_t* bytes, size_t from, size_t to) {
  return std::all_of(bytes + from, bytes + to, [](uint8_t b) { return b == 0; });
}

// The highlight file after a local call: whole records, changed only as the editor changes
// them, for the options of `editable`.
void CheckHighlightFile(const fuzz::FileShape& before, const std::string& editable) {
  fuzz::MenuDirectory& directory = fuzz::MenuDirectory::Instance();
  if (before.kind == fuzz::FileKind::Directory) {
    FUZZ_CHECK(IsDirectory(directory.file("MAIN.GLM")), "the highlight directory is gone");
    return;
  }
  const auto after = directory.read("MAIN.GLM");
  if (!after) {
    FUZZ_CHECK(before.kind == fuzz::FileKind::Missing, "the highlight file is gone");
    return;
  }
  const std::vector<uint8_t> old =
      before.kind == fuzz::FileKind::File ? before.bytes : std::vector<uint8_t>{};
  if (*after == old) return;
  auto listedOrFree = [&](uint8_t hotkey) {
    return hotkey == 0 || editable.find(static_cast<char>(hotkey)) != std::string::npos;
  };
  FUZZ_CHECK(after->size() >= old.size(), "the highlight file shrank from %zu to %zu bytes",
             old.size(), after->size());
  FUZZ_CHECK(after->size() == old.size() || after->size() % 128 == 0,
             "the highlight file grew from %zu to %zu bytes, not to a record boundary", old.size(),
             after->size());
  const size_t whole = old.size() / 128;
  for (size_t i = 0; i < whole; ++i) {
    const uint8_t* was = old.data() + i * 128;
    const uint8_t* now = after->data() + i * 128;
    if (std::memcmp(was, now, 128) == 0) continue;
    FUZZ_CHECK(listedOrFree(was[0]) && listedOrFree(now[0]),
               "record %zu changed from hotkey %02x to %02x, not an option's own or free", i,
               was[0], now[0]);
    FUZZ_CHECK(std::memcmp(was + 87, now + 87, 41) == 0, "record %zu: bytes 87..127 changed", i);
    FUZZ_CHECK(std::memcmp(was + 7, now + 7, 80) == 0 || AllZero(now, 7, 87),
               "record %zu: bytes 7..86 neither kept nor cleared", i);
  }
  if (after->size() == old.size()) {
    FUZZ_CHECK(std::memcmp(old.data() + whole * 128, after->data() + whole * 128,
                           old.size() - whole * 128) == 0,
               "the part after the last whole record changed");
    return;
  }
  for (size_t i = whole; i < after->size() / 128; ++i) {
    const uint8_t* now = after->data() + i * 128;
    // Free when the call deleted it again.
    FUZZ_CHECK(listedOrFree(now[0]), "added record %zu has hotkey %02x", i, now[0]);
    FUZZ_CHECK(AllZero(now, 7, 128), "added record %zu: reserved bytes not zero", i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in({data, size});
  const uint8_t flags = in.byte();
  const bool remote = (flags & 1) != 0;
  const uint8_t argument = in.byte();
  const fuzz::MenuDirInput input = fuzz::ReadMenuDir(in);
  std::vector<KeyToken> tokens = ReadTokens(in);
  fuzz::MenuDirectory& directory = fuzz::MenuDirectory::Instance();
  directory.lay(input);

  board::BoardSettings settings = fuzz::MenuBoardSettings(input, remote ? 2400 : 0);
  const bool capable = (flags & 4) == 0;
  if (!capable) settings.caller.settingsFlags = 0x0101;
  std::vector<std::string> args;
  // The argument byte as a text; 0 gives an empty argument.
  if (flags & 2) args.push_back(argument ? std::string(1, static_cast<char>(argument)) : "");

  board::VirtualClock clock(1'700'000'000'000);
  board::ScriptedCaller caller(std::move(tokens), remote, clock);
  fuzz::NullLine line;
  board::Board board(settings, clock, line, caller);
  fuzz::ShowMenu(board);
  board::FillHostTable(board, *PexModuleHeader.hostTable);
  lightbar::Hooks() = {};

  // The options the editor may reach: the hotkey list as the call will load it.
  std::string editable;
  {
    lightbar::MenuHeader header;
    lightbar::MenuLoad load;
    const lightbar::LocalScreen screen = {
        {0x40, 0x4A}, {0x40, 0x62}, {0x40, 0x50}, {0xB800, 0}, {0x40, 0x84}};
    editable = lightbar::LoadMenuData(screen, lightbar::HighlightFileName(), header, load);
    editable.resize(load.hotkeyCount);
  }
  const fuzz::MemorySnapshot shown(board.machine());
  board.log().enable(remote);

  const board::CallOutcome outcome = board::CallModule(board, Module(), args);

  FUZZ_CHECK(outcome.returned, "the call did not end on Esc Esc Esc Enter: %s",
             outcome.ended.c_str());
  FUZZ_CHECK(board.hooks().count() == 0, "%d key hooks still installed", board.hooks().count());
  FUZZ_CHECK(!board.inEditMode(), "edit mode still on after the call");
  const auto keys = board.machine().keyboard.contents();
  if (capable) {
    FUZZ_CHECK(keys.size() == 1 && keys[0].scanCode == 0,
               "%zu keys in the keyboard buffer after the call", keys.size());
  } else {
    FUZZ_CHECK(keys.empty(), "a call without the capability bits left %zu keys", keys.size());
  }
  const auto stray = shown.strayWrite(board.machine());
  FUZZ_CHECK(!stray, "the call wrote outside the screen at linear 0x%x", stray.value_or(0));
  if (remote) {
    for (const board::HostCall& call : board.log().calls())
      FUZZ_CHECK(call.name != "editmode", "a remote caller reached edit mode");
    FUZZ_CHECK(directory.read("MAIN.GLM") == (input.highlight.kind == fuzz::FileKind::File
                                                  ? std::optional(input.highlight.bytes)
                                                  : std::nullopt),
               "a remote caller changed the highlight file");
  }
  CheckHighlightFile(input.highlight, editable);
  return 0;
}
