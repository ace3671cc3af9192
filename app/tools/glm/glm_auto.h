// `lightbar glm auto`: a first highlight file, one relative block over each option's text on the
// menu screen, to refine in edit mode.
#pragma once

#include "app/tools/tool_options.h"

namespace app::tools {

SubcommandRun AddGlmAutoCommand(CLI::App& glm);

}  // namespace app::tools
