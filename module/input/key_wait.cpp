#include "module/input/key_wait.h"

#include "module/host/host.h"
#include "module/input/escape_table.h"
#include "module/input/hooks.h"
#include "module/input/keys.h"
#include "module/input/multitasker.h"

namespace lightbar {

namespace {

// Takes the key a hook recorded, if any.
bool TakeHookKey(uint16_t& key) {
  HookState& hooks = Hooks();
  if (!hooks.hookKeyPending) return false;
  hooks.hookKeyPending = 0;
  key = hooks.hookKey;
  return true;
}

// WaitingInHost covers exactly the blocking host wait, even when the host ends the call from it.
class WaitingInHostScope {
 public:
  WaitingInHostScope() { Hooks().waitingInHost = 1; }
  ~WaitingInHostScope() { Hooks().waitingInHost = 0; }
  WaitingInHostScope(const WaitingInHostScope&) = delete;
  WaitingInHostScope& operator=(const WaitingInHostScope&) = delete;
};

}  // namespace

uint16_t DecodeEscape(uint8_t c, int pollCount) {
  if (c != kEscByte) return SingleByteKey(c);
  // The rest of a terminal's sequence is already under way when ESC arrives.
  uint8_t d = 0;
  for (int i = 0; i < pollCount && d == 0; ++i) d = HostPollKey();
  if (!IsEscapeIntroducer(d)) return key::kEsc;
  return EscapeSequenceKey(d, HostWaitKey());
}

uint16_t PollInputKey() {
  uint16_t key = 0;
  if (TakeHookKey(key)) return key;
  const uint8_t c = HostPollKey();
  if (!HostKeyFromRemote()) return c;
  if (c == 0) return 0;
  return DecodeEscape(c, kPollEscapeCount);
}

uint16_t WaitInputKey() {
  uint8_t c = 0;
  {
    WaitingInHostScope waiting;
    c = HostWaitKey();
  }
  // The byte that ended the wait is the hook's wake-up space or a key typed after the hook's.
  uint16_t key = 0;
  if (TakeHookKey(key)) return key;
  if (!HostKeyFromRemote()) return c;
  if (c == 0) return 0;
  return DecodeEscape(c, kWaitEscapeCount);
}

uint16_t AcceptKey(uint16_t key, const HotkeyList& list) {
  if (key == 0) return 0;
  if (key >= 0x100) return key;
  // Upper case as the C library maps it: only a to z change, whatever the locale.
  const auto upper = static_cast<uint8_t>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
  return HotkeyListHas(list, upper) ? upper : 0;
}

uint16_t WaitHotkey(const HotkeyList& list) {
  for (;;) {
    if (const uint16_t key = AcceptKey(WaitInputKey(), list)) return key;
    ReleaseTimeSlice();
  }
}

uint16_t WaitHotkeyTimed(const HotkeyList& list, int16_t seconds) {
  const auto deadline = static_cast<uint32_t>(static_cast<uint32_t>(HostTime()) +
                                              static_cast<uint32_t>(int32_t{seconds}));
  for (;;) {
    if (static_cast<uint32_t>(HostTime()) >= deadline) return 0;
    if (const uint16_t key = AcceptKey(PollInputKey(), list)) return key;
    ReleaseTimeSlice();
  }
}

}  // namespace lightbar
