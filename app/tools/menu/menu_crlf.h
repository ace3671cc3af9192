// `lightbar menu crlf FILE [-o OUT]`: a screen whose lines end in a bare LF, with CR LF;
// `lightbar menu recode FILE [-o OUT]`: a screen saved as UTF-8, in CP437.
#pragma once

#include "app/tools/tool_options.h"

namespace app::tools {

SubcommandRun AddMenuCrlfCommand(CLI::App& menu);
SubcommandRun AddMenuRecodeCommand(CLI::App& menu);

}  // namespace app::tools
