// The lightbar loop and the end of the call.
#pragma once

#include "module/frame/call_state.h"

namespace lightbar {

void RunLightbar(LightbarState& state, int argc, const char* const* argv);

}  // namespace lightbar
