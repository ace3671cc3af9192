/*
 * Tests the keyboard hooks and their meeting with the key read. A hook gets a key code, returns 1
 * if it claims the key, and leaves the key in the global Hooks() record for the reader. If the
 * module is waiting inside the host at that moment, a claimed key also puts a space into the
 * keyboard buffer, which ends the wait so that WaitInputKey can return the recorded key. The tests
 * look at the claims alone, then at presses before and during a wait, then at installing, removing
 * and StuffKey itself.
 */
#include "module/input/hooks.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <vector>

#include "module/input/key_wait.h"
#include "module/input/keys.h"
#include "support/fake_host.h"

namespace {

namespace key = lightbar::key;
using lightbar::Hooks;
using lightbar::KeyHookFn;

// Hooks() is global and outlives a test, so it is cleared on both sides: a pending key or a
// waiting flag left behind would change the next read.
class KeyHooks : public ::testing::Test {
 protected:
  void SetUp() override { Hooks() = {}; }
  void TearDown() override { Hooks() = {}; }

  // The space stuffed by hooks: every key in the keyboard buffer.
  int BufferedKeys() const { return static_cast<int>(host.machine.keyboard.contents().size()); }

  test::FakeHost host;
};

TEST_F(KeyHooks, EachHookClaimsExactlyItsKeys) {
  // Holds every key some hook claims, plus codes that none of them does, so each hook is tried on
  // its neighbours' keys too. A key that a hook newly claims has to be added here, or the test
  // will not notice it.
  const std::vector<uint16_t> candidates = {
      key::kF1,       key::kF2,        key::kF3,    key::kF4,
      key::kF9,       key::kF10,       key::kHome,  key::kUp,
      key::kPgUp,     key::kLeft,      key::kRight, key::kEnd,
      key::kDown,     key::kPgDn,      key::kIns,   key::kDel,
      key::kCtrlLeft, key::kCtrlRight, key::kAltF,  key::kAltG,
      0x2D00,         0x3F00,          'a',         0x0D,
      0x1B,           0x0000};
  struct Case {
    const char* name;
    KeyHookFn hook;
    std::set<uint16_t> claims;
    // The edit hook records even a key it passes on; the other two leave the record untouched.
    bool recordsUnclaimed;
  } cases[] = {
      {"command", CommandKeyHook, {key::kAltF, key::kAltG, key::kF9, key::kF10}, false},
      {"navigation",
       NavigationKeyHook,
       {key::kF1, key::kF2, key::kF3, key::kF4, key::kHome, key::kUp, key::kLeft, key::kRight,
        key::kEnd, key::kDown, key::kIns, key::kDel},
       false},
      {"edit",
       EditKeyHook,
       {key::kF1, key::kF2, key::kF3, key::kF4, key::kHome, key::kUp, key::kPgUp, key::kLeft,
        key::kRight, key::kEnd, key::kDown, key::kPgDn, key::kIns, key::kDel, key::kCtrlLeft,
        key::kCtrlRight},
       true},
  };
  for (const auto& c : cases)
    for (uint16_t k : candidates) {
      Hooks() = {};
      // A marker that is not among the candidates shows whether the hook wrote the key. With 0 as
      // the start, a recorded 0x0000 would look like no write.
      Hooks().hookKey = 0x1234;
      const bool claimed = c.claims.count(k) != 0;
      EXPECT_EQ(c.hook(k), claimed ? 1 : 0) << "case " << c.name << " key " << std::hex << k;
      const bool recorded = claimed || c.recordsUnclaimed;
      EXPECT_EQ(Hooks().hookKeyPending, recorded ? 1 : 0)
          << "case " << c.name << " key " << std::hex << k;
      EXPECT_EQ(Hooks().hookKey, recorded ? k : 0x1234)
          << "case " << c.name << " key " << std::hex << k;
      // The waiting flag is 0 here, so even a claimed key must not stuff a wake-up space.
      EXPECT_EQ(BufferedKeys(), 0) << "case " << c.name << " key " << std::hex << k;
    }
}

TEST_F(KeyHooks, KeyTimingAroundTheHostWait) {
  struct Case {
    const char* name;
    bool editHook;                 // the edit hook instead of the navigation hook
    // The record has room for one key, so of F1 and then Up only Up is left to read.
    std::vector<uint16_t> before;  // pressed before the key read
    std::vector<uint16_t> during;  // pressed while the module waits in the host
    // WaitInputKey enters the host's wait even with a key already recorded. In the F2 case the 'x'
    // ends that wait and is dropped, and F2 is returned in its place.
    std::deque<uint8_t> typed;     // bytes the host's wait has to give
    uint16_t expected;
    int stuffed;  // keys in the buffer once the presses during the wait are done
  } cases[] = {
      {"claimed while waiting wakes the wait", false, {}, {key::kDown}, {}, key::kDown, 1},
      {"command key while waiting", false, {}, {key::kAltF}, {}, key::kAltF, 1},
      {"edit key while waiting", true, {}, {key::kPgUp}, {}, key::kPgUp, 1},
      {"claimed before the wait stuffs nothing", false, {key::kF2}, {}, {'x'}, key::kF2, 0},
      {"two keys before one read: the second", false, {key::kF1, key::kUp}, {}, {'x'}, key::kUp, 0},
      // Regression: an unclaimed key stayed recorded and took the place of the next key typed.
      {"navigation: unclaimed while waiting is not recorded, the next key is read",
       false,
       {},
       {key::kPgDn},
       {'q'},
       'q',
       0},
      {"edit: unclaimed while waiting is recorded, no wake-up",
       true,
       {},
       {0x2D00},
       {'q'},
       0x2D00,
       0},
      {"no hook key: the typed byte", false, {}, {}, {'q'}, 'q', 0},
  };
  for (const auto& c : cases) {
    // One host serves all cases, so its hooks and its buffer have to be emptied as well as the
    // record.
    host.hooks.clear();
    host.machine.keyboard.reset();
    Hooks() = {};
    // The command hook is installed under the second hook in every case, so Alt-F during the wait
    // shows that a key the navigation hook does not claim still reaches it.
    lightbar::InstallCommandKeyHook();
    if (c.editHook)
      lightbar::SetEditKeyHook(lightbar::HookAction::Install);
    else
      lightbar::SetNavigationKeyHook(lightbar::HookAction::Install);
    for (uint16_t k : c.before) host.pressExtended(k);
    EXPECT_EQ(host.machine.keyboard.contents().size(), 0u) << "case " << c.name;
    // Stays -1 if the host's wait is never entered, which keeps "no wait" apart from "waited,
    // nothing stuffed".
    int stuffed = -1;
    host.onWaitKey = [&] {
      for (uint16_t k : c.during) host.pressExtended(k);
      // Counted inside the wait, before the host takes a key; afterwards the wake-up space is gone
      // from the buffer again.
      stuffed = static_cast<int>(host.machine.keyboard.contents().size());
    };
    host.waitKeys = c.typed;
    EXPECT_EQ(lightbar::WaitInputKey(), c.expected) << "case " << c.name;
    EXPECT_EQ(stuffed, c.stuffed) << "case " << c.name;
    EXPECT_TRUE(host.machine.keyboard.empty()) << "case " << c.name;
    EXPECT_TRUE(host.waitKeys.empty()) << "case " << c.name;
    EXPECT_EQ(Hooks().hookKeyPending, 0) << "case " << c.name;
    EXPECT_EQ(Hooks().waitingInHost, 0) << "case " << c.name;
  }
}

TEST_F(KeyHooks, TheWakeUpSpaceIsACharacterWithScanCodeZero) {
  // Set by hand, the flag puts the hook in the state it meets during WaitInputKey, without a real
  // wait that would consume the space.
  Hooks().waitingInHost = 1;
  EXPECT_EQ(NavigationKeyHook(key::kLeft), 1);
  const auto keys = host.machine.keyboard.contents();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, ' ');
  EXPECT_EQ(keys[0].scanCode, 0);
}

TEST_F(KeyHooks, InstallingDropsAPendingKeyRemovingChangesNoFlag) {
  struct Case {
    const char* name;
    // The two setters share this signature. The command hook has separate install and remove
    // functions and therefore a test of its own.
    void (*set)(lightbar::HookAction);
    KeyHookFn hook;
  } cases[] = {
      {"navigation", lightbar::SetNavigationKeyHook, NavigationKeyHook},
      {"edit", lightbar::SetEditKeyHook, EditKeyHook},
  };
  for (const auto& c : cases) {
    Hooks() = {1, key::kF3, 1};
    c.set(lightbar::HookAction::Install);
    EXPECT_EQ(Hooks().hookKeyPending, 0) << "case " << c.name;
    EXPECT_EQ(Hooks().waitingInHost, 0) << "case " << c.name;
    EXPECT_TRUE(host.hooks.installed(c.hook)) << "case " << c.name;

    // Filled again because installing has just cleared both flags; otherwise the checks below
    // could not tell "left alone" from "cleared".
    Hooks() = {1, key::kF3, 1};
    c.set(lightbar::HookAction::Remove);
    EXPECT_EQ(Hooks().hookKeyPending, 1) << "case " << c.name;
    EXPECT_EQ(Hooks().hookKey, key::kF3) << "case " << c.name;
    EXPECT_EQ(Hooks().waitingInHost, 1) << "case " << c.name;
    // Removed with the very values it was installed with.
    EXPECT_FALSE(host.hooks.installed(c.hook)) << "case " << c.name;
    EXPECT_EQ(host.hooks.count(), 0) << "case " << c.name;
  }
}

TEST_F(KeyHooks, CommandHookInstallDropsAPendingKeyAndRemovesCleanly) {
  Hooks() = {1, key::kF3, 0};
  lightbar::InstallCommandKeyHook();
  EXPECT_EQ(Hooks().hookKeyPending, 0);
  EXPECT_TRUE(host.hooks.installed(CommandKeyHook));
  EXPECT_TRUE(host.pressExtended(key::kF9));
  // The command hook neither claims nor records Down, so the record still holds F9 below.
  EXPECT_FALSE(host.pressExtended(key::kDown));
  EXPECT_EQ(Hooks().hookKey, key::kF9);
  lightbar::RemoveCommandKeyHook();
  EXPECT_EQ(host.hooks.count(), 0);
  EXPECT_NE(lightbar::ModuleDataContext(), nullptr);
}

TEST_F(KeyHooks, StuffKeyStoresTheCharacterWithScanCodeZero) {
  EXPECT_EQ(lightbar::StuffKey(0x0D), 0);
  const auto keys = host.machine.keyboard.contents();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, 0x0D);
  EXPECT_EQ(keys[0].scanCode, 0);
}

TEST_F(KeyHooks, StuffKeyIntoAFullBufferReportsOne) {
  // The buffer takes 15 keys, 'a' to 'o'. The sixteenth is refused with 1 and must not push out or
  // overwrite one already there, so 'o' stays last.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(lightbar::StuffKey(static_cast<uint8_t>('a' + i)), 0) << i;
  EXPECT_EQ(lightbar::StuffKey('Z'), 1);
  const auto keys = host.machine.keyboard.contents();
  ASSERT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.back().character, 'o');
}

}  // namespace
