#include "module/input/hooks.h"

#include <algorithm>
#include <array>

#include "module/host/host.h"
#include "module/input/keys.h"

namespace lightbar {

namespace {

HookState hookState;

// Identifies this loaded module's data to the host; one per loaded copy.
uint8_t dataContext = 0;

constexpr std::array<uint16_t, 4> kCommandKeys = {key::kAltF, key::kAltG, key::kF9, key::kF10};

constexpr std::array<uint16_t, 12> kNavigationKeys = {
    key::kF1,   key::kF2,    key::kF3,  key::kF4,   key::kHome, key::kUp,
    key::kLeft, key::kRight, key::kEnd, key::kDown, key::kIns,  key::kDel};

constexpr std::array<uint16_t, 16> kEditKeys = {
    key::kF1,   key::kF2,   key::kF3,       key::kF4,       key::kHome, key::kUp,
    key::kPgUp, key::kLeft, key::kRight,    key::kEnd,      key::kDown, key::kPgDn,
    key::kIns,  key::kDel,  key::kCtrlLeft, key::kCtrlRight};

template <size_t N>
bool Claims(const std::array<uint16_t, N>& keys, uint16_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void Record(uint16_t key) {
  hookState.hookKeyPending = 1;
  hookState.hookKey = key;
}

// A claimed key ends a HostWaitKey in progress with a space, which the key read then drops.
int16_t Claim() {
  if (hookState.waitingInHost) StuffKey(' ');
  return 1;
}

// The edit hook records every key it sees, claimed or not: edit mode polls, so a key recorded
// there is read in its turn.
template <size_t N>
int16_t RecordingHook(const std::array<uint16_t, N>& keys, uint16_t key) {
  Record(key);
  return Claims(keys, key) ? Claim() : 0;
}

void SetHook(KeyHookFn hook, HookAction action) {
  if (action == HookAction::Install) {
    hookState.hookKeyPending = 0;
    hookState.waitingInHost = 0;
    HostInstallHook(kKeyHookType, hook, ModuleDataContext());
  } else {
    HostRemoveHook(kKeyHookType, hook, ModuleDataContext());
  }
}

}  // namespace

HookState& Hooks() {
  return hookState;
}

void* ModuleDataContext() {
  return &dataContext;
}

// Drops a key recorded before the call, then installs the command hook for the whole call.
void InstallCommandKeyHook() {
  hookState.hookKeyPending = 0;
  HostInstallHook(kKeyHookType, CommandKeyHook, ModuleDataContext());
}

void RemoveCommandKeyHook() {
  HostRemoveHook(kKeyHookType, CommandKeyHook, ModuleDataContext());
}

void SetNavigationKeyHook(HookAction action) {
  SetHook(NavigationKeyHook, action);
}

void SetEditKeyHook(HookAction action) {
  SetHook(EditKeyHook, action);
}

uint8_t StuffKey(uint8_t character) {
  HostRegisters registers;
  registers.ax = 0x0500;     // BIOS keyboard: store keystroke
  registers.cx = character;  // CH scan code 0, CL the character
  return static_cast<uint8_t>(HostInterrupt(0x16, registers).ax & 0xFF);
}

}  // namespace lightbar

extern "C" {

int16_t CommandKeyHook(uint16_t key) {
  using namespace lightbar;
  if (!Claims(kCommandKeys, key)) return 0;
  Record(key);
  return Claim();
}

// Records only the keys it claims: normal mode's key read returns a recorded key in place of
// the one that ends the host's wait, so an unclaimed key left recorded (PgDn, F5) would take the
// place of the next key typed.
int16_t NavigationKeyHook(uint16_t key) {
  using namespace lightbar;
  if (!Claims(kNavigationKeys, key)) return 0;
  Record(key);
  return Claim();
}

int16_t EditKeyHook(uint16_t key) {
  return lightbar::RecordingHook(lightbar::kEditKeys, key);
}

}  // extern "C"
