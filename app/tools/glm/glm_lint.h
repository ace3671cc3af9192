// What can go wrong at run time with a highlight file: the findings of `glm check`, each tied
// to its record (number and hotkey) or to the menu's option it concerns.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/tools/formats/glm_file.h"
#include "app/tools/glm/glm_findings.h"

namespace app::tools {

// `size` is the file's size in bytes; throws Failure when the menu's files cannot be read.
GlmFindings CheckGlm(const GlmFile& file, size_t size, const GlmCheckSetting& setting);

// One line per finding ("record #3 (byte 256), hotkey 'F' (0x46): ..."), without the file name.
std::string FindingLine(const GlmFinding& finding);
nlohmann::ordered_json FindingsJson(const std::string& path, const GlmFindings& findings);

}  // namespace app::tools
