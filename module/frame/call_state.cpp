/*
 * Builds the highlight file's name from the host's data and sets the starting values of a call's
 * state; fields not assigned here, such as the menu header and the edit state, keep what they held
 * before.
 */
#include "module/frame/call_state.h"

#include "module/contract/pc_addresses.h"
#include "module/host/host_data.h"

namespace lightbar {

std::string HighlightFileName() {
  // No separator is added, so the directory must bring its own.
  return HostMenuDirectory() + HostCurrentMenuName() + ".GLM";
}

void InitCallState(LightbarState& state, int argc) {
  state.hotkeyList.clear();
  state.items.clear();
  state.records.clear();
  state.savedBlock.reset();
  state.screen.columns = {bda::kSegment, bda::kColumns};
  state.highlightFileName = HighlightFileName();
  state.currentColour = 0x10;
  state.currentOption = -1;
  state.editMode = false;
  state.markingActive = false;
  state.screen.activePage = {bda::kSegment, bda::kActivePage};
  state.screen.cursorTable = {bda::kSegment, bda::kCursorTable};
  state.screen.video = {kVideoSegment, 0};
  state.screen.lastRow = {bda::kSegment, bda::kLastRow};
  state.resultKey = 0;
  state.preselectPending = argc > 1;
}

}  // namespace lightbar
