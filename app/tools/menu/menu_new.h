// `lightbar menu new`: a first menu source, with one option for each option the screen draws
// (screen_options.h, art_options.h), and an empty GLOBAL.PBM where there is none.
#pragma once

#include "app/tools/tool_options.h"

namespace app::tools {

SubcommandRun AddMenuNewCommand(CLI::App& menu);

}  // namespace app::tools
