/*
 * Runs the on-screen editing of highlight blocks. EnterEditMode sets it up, HandleEditKey acts on
 * one key at a time, and EndEditMode, reached by Esc or through LeaveEditModeByHotkey, takes it
 * back. All of them work on the shared LightbarState, where editOption picks the hotkey whose
 * record is written, recoloured or deleted. A block being marked runs from blockStart to the
 * cursor, so its colour must come off before a key moves the cursor and go on again afterwards.
 */
#include "module/editor/edit_mode.h"

#include <algorithm>

#include "module/editor/record_store.h"
#include "module/editor/status_row.h"
#include "module/host/host.h"
#include "module/input/hooks.h"
#include "module/input/keys.h"
#include "module/screen/blocks.h"

namespace lightbar {

namespace {

constexpr uint8_t kMarkingColour = 0x40;  // red background
constexpr int kStatusWaitSeconds = 5;

// A positive count alone is not enough: the list must also hold that many characters, because
// EditHotkey indexes it.
bool HasOptions(const LightbarState& state) {
  return state.hotkeyCount > 0 && state.hotkeyList.size() >= state.hotkeyCount;
}

// The hotkey of the option being edited; a space when the menu offers no option.
uint8_t EditHotkey(const LightbarState& state) {
  if (!HasOptions(state)) return ' ';
  return static_cast<uint8_t>(state.hotkeyList[static_cast<size_t>(state.edit.editOption)]);
}

// The option's menu item and where its text stands; the cursor goes there when it is found.
void FindEditAnchor(LightbarState& state) {
  EditState& edit = state.edit;
  // Cleared first, so that an early return cannot leave the anchor of the option edited before.
  edit.editRelative = false;
  edit.editAnchor = {};
  if (!HasOptions(state)) return;
  const uint8_t hotkey = EditHotkey(state);
  const auto item = std::find_if(state.items.begin(), state.items.end(),
                                 [hotkey](const MenuItem& i) { return i.hotkey() == hotkey; });
  if (item == state.items.end()) return;
  const std::string_view text = item->text();
  if (text.empty() || text.front() == ';') return;
  edit.editAnchor = LocateItemText(state.screen, text);
  if (edit.editAnchor.found()) {
    HostGotoXY(edit.editAnchor.col, edit.editAnchor.row);
    edit.editRelative = true;
  }
}

void FillEditStatus(LightbarState& state, int number) {
  FillStatusText(state.edit, number, EditHotkey(state), state.edit.editRelative);
}

// Takes the cursor as the far corner, so it must run while the cursor still stands where
// PaintMarking left it; after a move it would name another rectangle.
void RemoveMarking(LightbarState& state) {
  const ScreenPos start = state.edit.blockStart;
  const ScreenPos cursor = state.screen.cursor();
  RestoreBlock(state.screen, state.savedBlock, start.col, start.row, cursor.col, cursor.row);
}

void PaintMarking(LightbarState& state) {
  const ScreenPos start = state.edit.blockStart;
  const ScreenPos cursor = state.screen.cursor();
  // Saved before colouring, or the red would be saved too and RemoveMarking could not bring the
  // old cells back.
  SaveBlock(state.screen, state.savedBlock, start.col, start.row, cursor.col, cursor.row);
  HighlightBlock(state.screen, start.col, start.row, cursor.col, cursor.row, kMarkingColour);
}

void StepOption(LightbarState& state, int step) {
  if (!HasOptions(state)) return;
  // An unfinished marking is dropped unwritten. HandleEditKey has already restored its cells and,
  // with the flag clear, does not paint it again.
  state.markingActive = false;
  const int count = state.hotkeyCount;
  // Adding count keeps the sum from going negative: with 5 options, a step of -1 from 0 gives 4 %
  // 5 = 4, and +1 from 4 gives 10 % 5 = 0.
  state.edit.editOption = static_cast<int16_t>((state.edit.editOption + count + step) % count);
  PaintStatusHotkey(state.screen, EditHotkey(state));
  FindEditAnchor(state);
}

// Edit mode's bracket, tail, status row and hook taken back.
void EndEditMode(LightbarState& state) {
  HostEditModeOff();
  SetHotkeyTail(state.hotkeyList, state.hotkeyCount, kNormalTail);
  state.editMode = false;
  RestoreStatusRow(state.screen, state.edit);
  SetEditKeyHook(HookAction::Remove);
  // The lightbar highlight went away on entry: the end of the call has no block to restore.
  state.currentOption = -1;
}

void ActOnKey(LightbarState& state, uint16_t key) {
  const bool marking = state.markingActive;
  switch (key) {
    case key::kUp:
      HostPrint("\x1b[A");
      break;
    case key::kDown:
      HostPrint("\x1b[B");
      break;
    case key::kLeft:
      HostPrint("\x1b[D");
      break;
    case key::kRight:
      HostPrint("\x1b[C");
      break;
    case key::kPgUp:
      StepOption(state, -1);
      break;
    case key::kPgDn:
      StepOption(state, +1);
      break;
    case key::kSpace:
      if (!HasOptions(state)) break;
      if (!marking) {
        state.markingActive = true;
        state.edit.blockStart = state.screen.cursor();
      } else {
        // The second Space ends the marking and writes the block between the two corners, with the
        // cursor as the second one.
        state.markingActive = false;
        WriteBlockRecord(state.screen, EditHotkey(state), state.edit.editRelative,
                         state.edit.editAnchor, state.edit.blockStart, state.screen.cursor(),
                         state.currentColour);
      }
      break;
    case key::kF9:
    case key::kF10:
      if (!marking && HasOptions(state))
        StepRecordColour(state.screen, state.items, EditHotkey(state),
                         key == key::kF9 ? ColourStep::Down : ColourStep::Up);
      break;
    case key::kDel:
      if (!marking && HasOptions(state))
        DeleteBlockRecord(state.screen, state.items, EditHotkey(state));
      break;
    case key::kEsc:
      // During a marking Esc gives up only the block; edit mode ends on an Esc with no marking
      // active.
      if (marking) {
        state.markingActive = false;
      } else {
        EndEditMode(state);
        state.resultKey = 0x0D;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void EnterEditMode(LightbarState& state) {
  HostEditModeOn();
  SetHotkeyTail(state.hotkeyList, state.hotkeyCount, kEditTail);
  state.editMode = true;
  state.markingActive = false;
  state.edit.editOption = 0;

  // A negative count is taken as zero, and the smaller of count and list size bounds both uses of
  // the records below.
  const auto recordCount = static_cast<size_t>(std::max<int>(state.recordCount, 0));
  const size_t records = std::min(recordCount, state.records.size());
  if (state.currentOption >= 0 && static_cast<size_t>(state.currentOption) < records) {
    const HighlightRecord& r = state.records[static_cast<size_t>(state.currentOption)];
    // Must come before the blocks are painted below, which it could overwrite, and before
    // PaintMarking reuses savedBlock.
    RestoreBlock(state.screen, state.savedBlock, r.col1, r.row1, r.col2, r.row2);
  }
  if (state.highlightsLoaded) {
    if (state.captureOn) {
      SetNavigationKeyHook(HookAction::Remove);
      state.captureOn = false;
    }
    for (size_t i = 0; i < records; ++i) {
      const HighlightRecord& r = state.records[i];
      // The range also skips free records, whose hotkey is 0.
      if (r.hotkey >= 0x20 && r.hotkey <= 0x7F)
        HighlightBlock(state.screen, r.col1, r.row1, r.col2, r.row2, r.colour);
    }
  }
  SetEditKeyHook(HookAction::Install);

  // Goes before FillEditStatus, which shows the editRelative value set here.
  FindEditAnchor(state);
  FillEditStatus(state, 1);
  state.edit.statusWait = kStatusWaitSeconds;
  state.edit.nextStatusText = 2;
  SaveAndPaintStatusRow(state.screen, state.edit);
}

void HandleEditKey(LightbarState& state, uint16_t key) {
  if (!state.editMode) return;
  if (key == 0) {
    FillEditStatus(state, state.edit.nextStatusText);
    // Cycles through texts 1 to 4: 3 % 4 + 1 = 4, then 4 % 4 + 1 = 1.
    state.edit.nextStatusText = state.edit.nextStatusText % 4 + 1;
    state.edit.statusWait = kStatusWaitSeconds;
    PaintStatusRow(state.screen, state.edit);
    return;
  }
  if (state.markingActive) RemoveMarking(state);
  ActOnKey(state, key);
  // The flag is read again because the key may have started or ended a marking.
  if (state.markingActive) PaintMarking(state);
  const auto character = static_cast<uint8_t>(key & 0xFF);
  // A low byte of 0x41 becomes the result; one of 0x20 or less leaves resultKey as ActOnKey left
  // it.
  if (character > 0x20) state.resultKey = character;
}

void LeaveEditModeByHotkey(LightbarState& state) {
  if (!state.editMode) return;
  if (state.markingActive) {
    RemoveMarking(state);
    state.markingActive = false;
  }
  EndEditMode(state);
}

}  // namespace lightbar
