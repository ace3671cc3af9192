/*
 * Checks what the module sets up before a menu runs: the starting values of the call state, the
 * link to the screen, the capability check at entry, and the module header. The fake host is built
 * before the code under test, which takes no host argument, so it has to exist by the time
 * InitCallState or ModuleEntry is called.
 */
#include "module/frame/call_state.h"

#include <gtest/gtest.h>

#include "module/frame/entry.h"
#include "support/fake_host.h"

namespace {

TEST(InitCallState, BuildsTheHighlightFileNameAndStartValues) {
  test::FakeHost host;
  host.setMenuDirectory("C:\\BBS\\MENUS\\");
  host.menuName = "MAIN";
  lightbar::LightbarState state;
  // Stale values go in first, so the expectations show that InitCallState resets a used state and
  // does not count on a new one.
  state.currentOption = 3;
  state.resultKey = 'X';
  state.editMode = true;
  state.currentColour = 0;
  state.items.resize(2);
  lightbar::InitCallState(state, 1);
  EXPECT_EQ(state.highlightFileName, "C:\\BBS\\MENUS\\MAIN.GLM");
  EXPECT_EQ(state.currentOption, -1);
  EXPECT_EQ(state.resultKey, 0);
  EXPECT_FALSE(state.editMode);
  EXPECT_FALSE(state.markingActive);
  EXPECT_EQ(state.currentColour, 0x10);
  EXPECT_TRUE(state.items.empty());
  EXPECT_FALSE(state.savedBlock.has_value());
  EXPECT_FALSE(state.preselectPending);
  lightbar::InitCallState(state, 2);
  EXPECT_TRUE(state.preselectPending);
}

TEST(InitCallState, LocatesTheScreenThroughTheBiosDataArea) {
  test::FakeHost host(132, 60);
  lightbar::LightbarState state;
  lightbar::InitCallState(state, 1);
  EXPECT_EQ(state.screen.cols(), 132);
  EXPECT_EQ(state.screen.rows(), 60);
  host.machine.screen.setCursor(7, 3);
  EXPECT_EQ(state.screen.cursor(), (lightbar::ScreenPos{7, 3}));
  host.writeScreen(132, 60, "Z", 0x1F);
  // A cell holds the attribute in the high byte and the character in the low: 0x1F and 'Z' (0x5A)
  // give 0x1F5A.
  EXPECT_EQ(state.screen.cell(state.screen.cellIndex(132, 60)), 0x1F5A);
  EXPECT_EQ(state.screen.cellIndex(133, 1), -1);
  EXPECT_EQ(state.screen.cellIndex(1, 61), -1);
}

TEST(ModuleEntry, CallerWithoutTheCapabilityBitsGetsNothing) {
  // The last value has all 32 bits set but 0x6002, so no mix of the other bits may open the entry.
  for (uint32_t flags : {0x0001u, 0x8000u, 0x10000u, 0x0u, 0xFFFF9FFDu}) {
    test::FakeHost host;
    host.setUser(lightbar::user_record::kSettingsFlags, flags, 4);
    EXPECT_EQ(ModuleEntry(1, nullptr), 0);
    EXPECT_TRUE(host.log.calls().empty()) << "flags " << std::hex << flags;
    EXPECT_EQ(host.hooks.count(), 0) << "flags " << std::hex << flags;
    EXPECT_TRUE(host.machine.keyboard.empty()) << "flags " << std::hex << flags;
    EXPECT_TRUE(host.line.empty()) << "flags " << std::hex << flags;
  }
}

TEST(ModuleHeader, CarriesTheMarkVersionAndDosText) {
  EXPECT_EQ(PexModuleHeader.mark[0], 'P');
  EXPECT_EQ(PexModuleHeader.mark[1], 'B');
  EXPECT_EQ(PexModuleHeader.value2, 2);
  EXPECT_EQ(PexModuleHeader.version, 210);
  // The length is given because the text is a fixed field: 17 characters, CR, LF and '$', the mark
  // that ends a string for DOS output.
  EXPECT_EQ(std::string(PexModuleHeader.dosText, 20), "ProBoard SDK 2.10\r\n$");
  EXPECT_EQ(PexModuleHeader.endMark, 0x1A);
  EXPECT_EQ(PexModuleHeader.entry, &ModuleEntry);
  EXPECT_EQ(PexModuleHeader.hostTable, &lightbar::HostTable());
  // No start-up or exit procedures: running them does nothing.
  PexModuleHeader.startupRoutine();
  PexModuleHeader.exitRoutine();
}

}  // namespace
