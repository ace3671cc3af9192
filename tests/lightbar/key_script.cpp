/*
 * Feeds scripted keys to the fake host and condenses what the host logged. The script hangs itself
 * on two host callbacks, the blocking key wait and the idle release of a poll loop; both go
 * through feed, which delivers a stroke only when the keyboard buffer and the wait queue are
 * empty. The remaining functions route hook changes through the log and turn log entries into
 * short texts that a test can compare.
 */
#include "lightbar/key_script.h"

#include <cstdio>

#include "module/host/host.h"
#include "module/input/hooks.h"

namespace lbtest {

// Both callbacks capture this, so the script must stay at its address for as long as the host may
// call them.
KeyScript::KeyScript(test::FakeHost& host, std::vector<Stroke> strokes)
    : host_(host), strokes_(strokes.begin(), strokes.end()) {
  host_.onWaitKey = [this] {
    if (!waited_) {
      waited_ = true;
      if (onFirstWait) onFirstWait();
    }
    // Taken before the key is delivered, so entries from this index on include whatever that key
    // sets off.
    logAtLastWait = host_.log.calls().size();
    feed(false);
  };
  // A poll loop's idle pass: the next key, or the caller is gone.
  host_.onRelease = [this] {
    // Pending input is checked first; otherwise the last key would be lost to the exception before
    // the module had read it.
    if (!host_.machine.keyboard.empty() || !host_.waitKeys.empty()) return;
    if (strokes_.empty()) throw test::OutOfKeys{};
    feed(true);
  };
}

void KeyScript::feed(bool idle) {
  // A wait that already has something to read gets nothing new.
  if (!host_.machine.keyboard.empty() || !host_.waitKeys.empty()) return;
  while (!strokes_.empty()) {
    const Stroke s = strokes_.front();
    strokes_.pop_front();
    // An idle pass ends here, so a poll loop sees the clock move with no key. A blocking wait has
    // to yield a key, so it goes straight on to the next stroke.
    if (s.waitMs > 0) {
      host_.timeMs += s.waitMs;
      if (idle) return;
      continue;
    }
    if (!s.line.empty()) {
      // ESC and the byte after it as the key read takes them: the first by the wait, the
      // second by its polls, the last by a wait again.
      host_.remote = true;
      host_.waitKeys.push_back(static_cast<uint8_t>(s.line[0]));
      if (s.line.size() > 1) host_.pollKeys.push_back(static_cast<uint8_t>(s.line[1]));
      for (size_t i = 2; i < s.line.size(); ++i)
        host_.waitKeys.push_back(static_cast<uint8_t>(s.line[i]));
      return;
    }
    host_.remote = false;
    // Codes from 0x100 up are extended keys. One that no hook takes leaves nothing to read, so the
    // same wait moves on to the next stroke.
    if (s.key >= 0x100) {
      if (host_.pressExtended(s.key)) return;
      continue;  // not taken: the host's own key
    }
    host_.machine.keyboard.store({0, static_cast<uint8_t>(s.key)});
    return;
  }
}

namespace {
std::string HookName(lightbar::KeyHookFn hook) {
  if (hook == &CommandKeyHook) return "command";
  if (hook == &NavigationKeyHook) return "navigation";
  if (hook == &EditKeyHook) return "edit";
  return "other";
}
}  // namespace

void NameHooksInLog() {
  using lightbar::HostSlot;
  using lightbar::KeyHookFn;
  // Logs first, then passes the call on to the fake host's own hook list; without that second step
  // no hook would see a pressed key.
  lightbar::HostTable().set<HostSlot::InstallHook>([](int16_t type, KeyHookFn hook, void* context) {
    test::FakeHost& host = test::FakeHost::Current();
    host.log.add({"hook", {std::string("install"), HookName(hook)}});
    host.hooks.install(type, hook, context);
  });
  lightbar::HostTable().set<HostSlot::RemoveHook>([](int16_t type, KeyHookFn hook, void* context) {
    test::FakeHost& host = test::FakeHost::Current();
    host.log.add({"hook", {std::string("remove"), HookName(hook)}});
    host.hooks.remove(type, hook, context);
  });
}

std::vector<std::string> CompactLog(const test::FakeHost& host, size_t from) {
  std::vector<std::string> out;
  int putchars = 0;
  auto flush = [&] {
    if (putchars) out.push_back("putchar*" + std::to_string(putchars));
    putchars = 0;
  };
  const auto& calls = host.log.calls();
  for (size_t i = from; i < calls.size(); ++i) {
    const board::HostCall& call = calls[i];
    if (call.name == "putchar") {
      ++putchars;
      continue;
    }
    // A pending run of putchar must be written out before the next call, or the texts would lose
    // their order.
    flush();
    std::string text = call.name;
    if (call.name == "setcolor") {
      char hex[8];
      std::snprintf(hex, sizeof hex, " %02X", std::get<int>(call.args.at(0)));
      text += hex;
    } else if (call.name != "gotoxy") {
      for (const auto& arg : call.args)
        if (std::holds_alternative<std::string>(arg)) text += " " + std::get<std::string>(arg);
    }
    out.push_back(text);
  }
  // A run that reaches the end of the log has no later call to flush it.
  flush();
  return out;
}

// Counts whole-text matches; a print that merely contains the text is not counted.
int PrintCount(const test::FakeHost& host, const std::string& text) {
  int count = 0;
  for (const auto& call : host.log.calls())
    if (call.name == "print" && std::get<std::string>(call.args.at(0)) == text) ++count;
  return count;
}

}  // namespace lbtest
