// The checks of `glm check` that look at the screen as the caller sees it, the module run on the
// host stand-in: invisible bars, blocks no key reaches, the prompt's scroll, the limits of a
// record, texts that differ by caller, marks with no option, writes at the screen's edges.
#pragma once

#include <string>
#include <vector>

#include "app/tools/formats/glm_file.h"
#include "app/tools/glm/glm_findings.h"

namespace app::tools::checks {

// Throws Failure when the module cannot be loaded or the menu's files cannot be read.
void AddScreenChecks(const GlmFile& file, const MenuPlace& place, const std::string& modulePath,
                     std::vector<GlmFinding>& out);

}  // namespace app::tools::checks
