#include <utility>

#include "module/frame/call_state.h"
#include "module/frame/entry.h"
#include "module/host/host.h"
#include "module/host/host_data.h"
#include "module/input/hooks.h"
#include "module/input/multitasker.h"
#include "module/lightbar/lightbar.h"
#include "module/menu/menu_data.h"
#include "module/menu/prompt.h"

namespace lightbar {

void RunStartup(int argc, const char* const* argv) {
  LightbarState state;
  InitCallState(state, argc);
  DetectMultitasker();
  Hooks().hookKeyPending = 0;
  // From here on the host hands Alt-F, Alt-G, F9 and F10 to the module.
  InstallCommandKeyHook();

  MenuLoad load;
  state.hotkeyList = LoadMenuData(state.screen, state.highlightFileName, state.menuHeader, load);
  state.items = std::move(load.items);
  state.records = std::move(load.records);
  state.recordCount = load.recordCount;
  state.highlightsLoaded = load.highlightsLoaded;
  state.hotkeyCount = load.hotkeyCount;

  // The caller's terminal keeps its cursor here; the end of the call puts it back.
  HostPrint("\x1b[s");
  if (!state.menuHeader.prompt().empty()) ShowMenuPrompt(state.menuHeader);

  // Local key capture only for a caller at the local console with block definitions.
  state.captureOn = false;
  if (state.highlightsLoaded && HostConnectionSpeed() == 0) {
    SetNavigationKeyHook(HookAction::Install);
    state.captureOn = true;
  }
  RunLightbar(state, argc, argv);
}

}  // namespace lightbar
