// The sysop's editor of block definitions, entered with Alt-F.
#pragma once

#include <cstdint>

#include "module/frame/call_state.h"

namespace lightbar {

void EnterEditMode(LightbarState& state);
// One key read in edit mode (0: the time ran out); may set `resultKey`.
void HandleEditKey(LightbarState& state, uint16_t key);
// The call ends on a hotkey typed in edit mode: give up a marking and remove the edit hook.
void LeaveEditModeByHotkey(LightbarState& state);

}  // namespace lightbar
