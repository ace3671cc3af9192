#include "module/frame/call_state.h"

#include "module/host/host_data.h"

namespace lightbar {

namespace {
constexpr uint16_t kBiosSegment = 0x0040;
constexpr uint16_t kVideoSegment = 0xB800;
}  // namespace

std::string HighlightFileName() { return HostMenuDirectory() + HostCurrentMenuName() + ".GLM"; }

void InitCallState(LightbarState& state, int argc) {
  state.hotkeyList.clear();
  state.items.clear();
  state.records.clear();
  state.savedBlock.reset();
  state.screen.columns = {kBiosSegment, 0x004A};
  state.highlightFileName = HighlightFileName();
  state.currentColour = 0x10;
  state.currentOption = -1;
  state.editMode = false;
  state.markingActive = false;
  state.screen.activePage = {kBiosSegment, 0x0062};
  state.screen.cursorTable = {kBiosSegment, 0x0050};
  state.screen.video = {kVideoSegment, 0x0000};
  state.screen.lastRow = {kBiosSegment, 0x0084};
  state.resultKey = 0;
  state.preselectPending = argc > 1;
}

}  // namespace lightbar
