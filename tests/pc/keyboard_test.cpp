/*
 * Tests the PC's keyboard buffer as a ring kept in the BIOS data area. Keys go in through store or
 * interrupt 0x16 and come out through read, while contents looks at them without emptying the
 * ring. Some tests read head, tail and key words straight from memory, so the layout is checked
 * too.
 */
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/machine.h"

namespace {

// The ring has sixteen slots, but one stays free so that a full ring differs from an empty one.
TEST(KeyboardBuffer, HoldsFifteenKeysAndRefusesTheSixteenth) {
  pc::Machine machine;
  for (uint8_t i = 0; i < 15; ++i) EXPECT_TRUE(machine.keyboard.store({0x10, uint8_t('a' + i)}));
  EXPECT_FALSE(machine.keyboard.store({0x10, 'z'}));
  auto keys = machine.keyboard.contents();
  ASSERT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.front().character, 'a');
  EXPECT_EQ(keys.back().character, 'a' + 14);
}

TEST(KeyboardBuffer, ReadsInOrderAcrossTheWrap) {
  pc::Machine machine;
  // Move head and tail near the end of the ring so that the next keys wrap to its start.
  for (int round = 0; round < 14; ++round) {
    ASSERT_TRUE(machine.keyboard.store({0, 'x'}));
    ASSERT_TRUE(machine.keyboard.read());
  }
  // Head stays at slot 14 while the tail moves through 15, 0 and 1 to 2.
  for (uint8_t c : {'1', '2', '3', '4'}) ASSERT_TRUE(machine.keyboard.store({0x02, c}));
  EXPECT_LT(machine.memory.read16(pc::bda::kSegment, pc::bda::kKeyboardTail),
            machine.memory.read16(pc::bda::kSegment, pc::bda::kKeyboardHead));
  std::string order;
  while (auto key = machine.keyboard.read()) {
    EXPECT_EQ(key->scanCode, 0x02);
    order += static_cast<char>(key->character);
  }
  EXPECT_EQ(order, "1234");
  EXPECT_TRUE(machine.keyboard.empty());
}

TEST(KeyboardBuffer, KeepsCharacterInLowByteAndScanCodeInHighByte) {
  pc::Machine machine;
  ASSERT_TRUE(machine.keyboard.store({0x1C, 0x0D}));
  // Head holds an offset within the same segment.
  const uint16_t head = machine.memory.read16(pc::bda::kSegment, pc::bda::kKeyboardHead);
  EXPECT_EQ(machine.memory.read16(pc::bda::kSegment, head), 0x1C0D);
}

TEST(KeyboardBuffer, StoreKeystrokeServiceAnswersFullInAl) {
  pc::Machine machine;
  pc::Registers regs;
  for (int i = 0; i < 15; ++i) {
    regs.ax = 0x0500;
    regs.cx = 0x0041;
    machine.services.interrupt(0x16, regs);
    ASSERT_EQ(regs.al(), 0);
  }
  // CX still holds the loop's key.
  regs.ax = 0x0500;
  machine.services.interrupt(0x16, regs);
  EXPECT_EQ(regs.al(), 1);
  EXPECT_EQ(machine.keyboard.contents().front().scanCode, 0);
}

}  // namespace
