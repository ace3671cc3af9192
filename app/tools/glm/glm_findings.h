// The findings of `glm check` and what the checks are given: each finding tied to its record
// (number and hotkey) or to the menu's option it concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/tools/formats/screen_view.h"

namespace app::tools {

struct GlmCheckSetting {
  int cols = 80;
  int rows = 25;
  // The menu the file belongs to: its hotkeys, and its screen for relative records.
  std::optional<MenuPlace> menu;
  // The module run to see the screen as the caller sees it after the prompt (with `menu`).
  std::string modulePath;
  // The doors of the doors file, when it is given: a door action is checked against them.
  std::optional<std::set<std::string>> doors;
};

struct GlmFinding {
  enum class Kind { Mistake, Warning, Note };
  Kind kind = Kind::Mistake;
  std::optional<size_t> record;  // from 0
  std::optional<uint8_t> hotkey;
  std::string option;  // "M.PBM item #2", for a finding about an option
  std::string text;
  std::string check = {};  // the check's name, as "invisible-highlight"; empty for the file's own
  std::string sees = {};   // what the caller will see
  std::string fix = {};
};

struct GlmFindings {
  std::vector<GlmFinding> findings;
  size_t count(GlmFinding::Kind kind) const;
};

}  // namespace app::tools
