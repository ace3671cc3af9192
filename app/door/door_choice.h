// What the lightbar run as a door tells its board: the caller's last choice, as the exit status
// (the hotkey's byte; 0 for none) and as a JSON result file written whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "board/actions/menu_action.h"

namespace app {

struct DoorChoice {
  std::optional<uint8_t> hotkey;  // none: no choice (Enter without an option, a hang-up, time up)
  std::string text;               // the option's text as the caller read it
  std::string menu;               // the menu it was chosen on (the last one shown without one)
  std::optional<board::MenuAction> action;

  int exitStatus() const { return hotkey ? *hotkey : 0; }
};

// {"hotkey": "F", "text": "Files", "menu": "MAIN", "action": "menu FILES"}; hotkey null and no
// text without a choice, no action where none is set. Texts in UTF-8: bytes from 0x80 as their
// CP437 glyphs, below it as themselves (JSON escapes the control codes).
nlohmann::json ChoiceJson(const DoorChoice& choice);

// Writes the result to `path` whole: a new file beside it (mode 0600), then a rename, so that a
// board reads the old file or the new one, never half of one. Throws std::runtime_error.
void WriteChoiceFile(const std::filesystem::path& path, const DoorChoice& choice);

}  // namespace app
