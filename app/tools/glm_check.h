// What can go wrong at run time with a highlight file: the findings of `glm check`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/tools/glm_file.h"
#include "app/tools/screen_view.h"

namespace app::tools {

struct GlmCheckSetting {
  int cols = 80;
  int rows = 25;
  // The menu the file belongs to: its hotkeys, and its screen for relative records.
  std::optional<MenuPlace> menu;
};

struct GlmFindings {
  std::vector<std::string> problems;  // each makes the check fail
  std::vector<std::string> notes;     // what could not be checked
};

// `size` is the file's size in bytes; throws Failure when the menu's files cannot be read.
GlmFindings CheckGlm(const GlmFile& file, size_t size, const GlmCheckSetting& setting);

}  // namespace app::tools
