/*
 * Runs the key loop until a pass leaves a nonzero resultKey, then hands over to EndCall. Each turn
 * gets at most one key and gives it to the edit handler or to NormalPass, by the mode that is on.
 * NormalPass takes the old highlight off, lets ActOnKey change the current option and paints the
 * new one. A preselected option is painted by the same pass, run with key 0.
 */
#include "module/lightbar/lightbar.h"

#include "module/editor/edit_mode.h"
#include "module/input/hooks.h"
#include "module/input/key_wait.h"
#include "module/input/keys.h"
#include "module/lightbar/direction.h"
#include "module/lightbar/end_of_call.h"
#include "module/screen/blocks.h"

namespace lightbar {

namespace {

// Needs a current option: -1 would become a huge index through the cast, so callers test for it
// first.
const HighlightRecord& Current(const LightbarState& state) {
  return state.records[static_cast<size_t>(state.currentOption)];
}

// The first argument's first character names an option to highlight before any key is read.
// True when that character is one of the list's, so that the pass reads no key. An empty
// argument names nothing: its 0 would only find free records.
bool ApplyPreselection(LightbarState& state, int argc, const char* const* argv) {
  if (argc < 2 || !argv || !argv[1]) return false;
  const auto wanted = static_cast<uint8_t>(argv[1][0]);
  if (wanted == 0 || !HotkeyListHas(state.hotkeyList, wanted)) return false;
  for (size_t i = 0; i < state.records.size(); ++i) {
    if (state.records[i].hotkey == wanted) {
      state.currentOption = static_cast<int16_t>(i);
      break;
    }
  }
  // Also true when no record carries the hotkey; the current option then stays as it was.
  return true;
}

void MoveHighlight(LightbarState& state, Direction direction) {
  state.currentOption =
      FindOptionInDirection(state.hotkeyList, state.records, state.currentOption, direction);
}

// The normal-mode key table.
void ActOnKey(LightbarState& state, uint16_t key) {
  switch (key) {
    case key::kEnter:
      if (state.currentOption != -1) state.resultKey = Current(state).hotkey;
      break;
    case key::kEsc:
      state.currentOption = -1;
      break;
    case key::kAltG:
      SetNavigationKeyHook(state.captureOn ? HookAction::Remove : HookAction::Install);
      state.captureOn = !state.captureOn;
      break;
    case key::kUp:
      MoveHighlight(state, Direction::Up);
      break;
    case key::kLeft:
      MoveHighlight(state, Direction::Left);
      break;
    case key::kRight:
      MoveHighlight(state, Direction::Right);
      break;
    case key::kDown:
      MoveHighlight(state, Direction::Down);
      break;
    default:
      break;
  }
}

// One pass of normal mode on its key (0: the preselection pass, which reads none).
void NormalPass(LightbarState& state, uint16_t key) {
  if (state.highlightsLoaded) {
    if (state.currentOption != -1) {
      // Comes before ActOnKey, because the saved block belongs to these corners and a move changes
      // currentOption.
      const HighlightRecord& old = Current(state);
      RestoreBlock(state.screen, state.savedBlock, old.col1, old.row1, old.col2, old.row2);
    }
    ActOnKey(state, key);
    if (state.currentOption != -1) {
      const HighlightRecord& now = Current(state);
      SaveBlock(state.screen, state.savedBlock, now.col1, now.row1, now.col2, now.row2);
      HighlightBlock(state.screen, now.col1, now.row1, now.col2, now.row2, now.colour);
    }
  }
  if (key == key::kAltF && !state.editMode) {
    EnterEditMode(state);
    return;
  }
  // 'A' (0x41) becomes the result. Up (0x4800) has low byte 0 and Esc is 0x1B, so neither ends the
  // loop here.
  const auto character = static_cast<uint8_t>(key & 0xFF);
  if (character > 0x1F) state.resultKey = character;
  // With an option highlighted, ActOnKey has already answered Enter with its hotkey; without one,
  // Enter itself is the result.
  if (key == key::kEnter && (!state.highlightsLoaded || state.currentOption == -1))
    state.resultKey = 0x0D;
}

}  // namespace

void RunLightbar(LightbarState& state, int argc, const char* const* argv) {
  while (state.resultKey == 0) {
    bool readKey = true;
    if (state.preselectPending) {
      state.preselectPending = false;
      readKey = !ApplyPreselection(state, argc, argv);
    }
    uint16_t key = 0;
    // The timed read gives 0 once statusWait seconds pass, so the edit handler also gets turns
    // without a key.
    if (readKey)
      key = state.editMode ? WaitHotkeyTimed(state.hotkeyList, state.edit.statusWait)
                           : WaitHotkey(state.hotkeyList);
    if (state.editMode)
      HandleEditKey(state, key);
    else
      NormalPass(state, key);
  }
  EndCall(state);
}

}  // namespace lightbar
