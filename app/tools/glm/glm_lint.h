// What can go wrong at run time with a highlight file: the findings of `glm check`, each tied
// to its record (number and hotkey) or to the menu's option it concerns.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/tools/formats/glm_file.h"
#include "app/tools/formats/screen_view.h"

namespace app::tools {

struct GlmCheckSetting {
  int cols = 80;
  int rows = 25;
  // The menu the file belongs to: its hotkeys, and its screen for relative records.
  std::optional<MenuPlace> menu;
  // The module run to see the screen as the caller sees it after the prompt (with `menu`).
  std::string modulePath;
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

// `size` is the file's size in bytes; throws Failure when the menu's files cannot be read.
GlmFindings CheckGlm(const GlmFile& file, size_t size, const GlmCheckSetting& setting);

// One line per finding ("record #3 (byte 256), hotkey 'F' (0x46): ..."), without the file name.
std::string FindingLine(const GlmFinding& finding);
nlohmann::ordered_json FindingsJson(const std::string& path, const GlmFindings& findings);

}  // namespace app::tools
