/*
 * Winds up a call in an order that matters: the saved block goes back while the record holding its
 * corners still exists, and only then are the records freed.
 */
#include "module/lightbar/end_of_call.h"

#include "module/editor/edit_mode.h"
#include "module/host/host.h"
#include "module/input/hooks.h"
#include "module/screen/blocks.h"

namespace lightbar {

namespace {
// Gives a heap part back, as freeing it would.
template <typename T>
void Free(T& part) {
  // Swapping with an empty temporary hands it the storage, which goes when the statement ends;
  // clear() could keep the capacity.
  T().swap(part);
}
}  // namespace

void EndCall(LightbarState& state) {
  if (state.editMode) LeaveEditModeByHotkey(state);
  if (state.currentOption != -1) {
    const HighlightRecord& record = state.records[static_cast<size_t>(state.currentOption)];
    RestoreBlock(state.screen, state.savedBlock, record.col1, record.row1, record.col2,
                 record.row2);
  }
  state.savedBlock.reset();
  Free(state.hotkeyList);
  Free(state.items);
  Free(state.records);
  if (state.captureOn) {
    SetNavigationKeyHook(HookAction::Remove);
    state.captureOn = false;
  }
  RemoveCommandKeyHook();
  HostPrint("\x1b[u");
  StuffKey(state.resultKey);
}

}  // namespace lightbar
