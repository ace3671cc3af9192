// Key hooks that take keys from the host's key handling, and putting keys into the keyboard
// buffer.
#pragma once

#include <cstdint>

namespace lightbar {

// Shared by the hooks and the key reads; one copy per loaded module.
struct HookState {
  uint8_t hookKeyPending = 0;  // a hook recorded a key not read yet
  uint16_t hookKey = 0;        // the key recorded last
  uint8_t waitingInHost = 0;   // the module is inside its blocking HostWaitKey
};
HookState& Hooks();

// The module's data context, given to the host with every hook.
void* ModuleDataContext();

enum class HookAction : uint8_t { Remove = 0, Install = 1 };

void InstallCommandKeyHook();
void RemoveCommandKeyHook();
void SetNavigationKeyHook(HookAction action);
void SetEditKeyHook(HookAction action);

// The character with scan code 0 into the keyboard buffer; 0 stored, 1 buffer full.
uint8_t StuffKey(uint8_t character);

}  // namespace lightbar

// The hooks, exported under these names so that a host can tell them apart.
extern "C" {
__attribute__((visibility("default"))) int16_t CommandKeyHook(uint16_t key);
__attribute__((visibility("default"))) int16_t NavigationKeyHook(uint16_t key);
__attribute__((visibility("default"))) int16_t EditKeyHook(uint16_t key);
}
