#include "module/frame/call_state.h"
#include "module/frame/entry.h"

namespace lightbar {

void RunStartup(int argc, const char* const* argv) {
  (void)argv;
  LightbarState state;
  InitCallState(state, argc);
}

}  // namespace lightbar
