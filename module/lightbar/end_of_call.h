// What a call does once the loop has its result: highlight off, state freed, hooks removed,
// the caller's cursor back, the result into the keyboard buffer.
#pragma once

#include "module/frame/call_state.h"

namespace lightbar {

void EndCall(LightbarState& state);

}  // namespace lightbar
