// `lightbar menu crlf FILE [-o OUT]`: a screen whose lines end in a bare LF, with CR LF.
#pragma once

#include "app/tools/tool_options.h"

namespace app::tools {

SubcommandRun AddMenuCrlfCommand(CLI::App& menu);

}  // namespace app::tools
