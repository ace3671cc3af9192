// Which blocks the cursor keys reach, found with the module's own direction rule: blocks no key
// leads to from the others, and options that Down and Up skip in their list.
#pragma once

#include <vector>

#include "app/tools/glm/checks/caller_view.h"

namespace app::tools::checks {

void CheckReach(const CallerView& view, std::vector<GlmFinding>& out);

}  // namespace app::tools::checks
