#include "pc/memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pc/bios.h"
#include "pc/machine.h"

namespace {

TEST(Memory, FarAddressesResolveAsSegmentTimesSixteenPlusOffset) {
  struct Case {
    uint16_t segment, offset;
    uint32_t linear;
  } cases[] = {
      {0x0000, 0x0000, 0x00000}, {0x0040, 0x004A, 0x0044A},  {0xB800, 0x0000, 0xB8000},
      {0x1234, 0x0010, 0x12350}, {0xFFFF, 0x0010, 0x100000}, {0xFFFF, 0xFFFF, 0x10FFEF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::LinearAddress(c.segment, c.offset), c.linear) << c.segment << ":" << c.offset;
  }
  // Two spellings of one address reach the same byte.
  pc::Memory memory;
  memory.write8(0xB800, 0x0002, 0x41);
  EXPECT_EQ(memory.read8(0xB000, 0x8002), 0x41);
}

TEST(Memory, HighestAddressesStayInside) {
  pc::Memory memory;
  memory.write16(0xFFFF, 0xFFFF, 0xBEEF);
  EXPECT_EQ(memory.read16(0xFFFF, 0xFFFF), 0xBEEF);
  EXPECT_EQ(memory.read8(0xFFFF, 0xFFFF), 0xEF);
  EXPECT_EQ(memory.span(0xFFFF, 0xFFFF, 17).size(), 17u);
  EXPECT_TRUE(memory.span(0xFFFF, 0xFFFF, 18).empty());
  EXPECT_EQ(memory.span(0, 0, pc::kMemorySize).size(), pc::kMemorySize);
}

// Copies take the pages in use and leave the rest zero: a byte at each end of a page, the last
// byte of memory, and pages the target used that the source leaves zero.
TEST(Memory, CopiesHoldEveryByteOfTheSource) {
  pc::Memory source;
  const uint32_t used[] = {0x00000, 0x00FFF, 0x01000, 0xB8000, 0xB8F9F, pc::kMemorySize - 1};
  for (const uint32_t at : used) source.span(0, 0, pc::kMemorySize)[at] = 0x5A;
  const auto same = [&](const pc::Memory& copy) {
    const std::span<const uint8_t> a = source.span(0, 0, pc::kMemorySize),
                                   b = copy.span(0, 0, pc::kMemorySize);
    return std::equal(a.begin(), a.end(), b.begin());
  };
  const pc::Memory constructed(source);
  EXPECT_TRUE(same(constructed));
  pc::Memory assigned;
  assigned.write8(0x2000, 0x0010, 0x77);  // a page the source leaves zero
  assigned.write8(0xB800, 0x0001, 0x11);  // a page both use
  assigned = source;
  EXPECT_TRUE(same(assigned));
}

TEST(TextScreen, ModeSetsTheBiosDataAreaAndClearsTheLargestScreen) {
  pc::Machine machine(pc::Environment::Default(), 132, 60);
  EXPECT_EQ(machine.memory.read16(0x0040, 0x004A), 132);
  EXPECT_EQ(machine.memory.read8(0x0040, 0x0084), 59);
  EXPECT_EQ(machine.screen.cell(132, 60), pc::kBlankCell);
  // The last cell of a 132 x 60 screen is still inside the video segment.
  EXPECT_EQ(pc::LinearAddress(0xB800, (60 * 132 - 1) * 2), 0xB8000u + 15838u);
  machine.screen.setCursor(132, 60);
  EXPECT_EQ(machine.memory.read8(0x0040, 0x0050), 131);
  EXPECT_EQ(machine.memory.read8(0x0040, 0x0051), 59);
}

TEST(TextScreen, CursorFollowsTheActivePage) {
  pc::Machine machine;
  machine.memory.write8(0x0040, 0x0062, 2);
  machine.memory.write8(0x0040, 0x0054, 9);
  machine.memory.write8(0x0040, 0x0055, 4);
  EXPECT_EQ(machine.screen.cursor().col, 10);
  EXPECT_EQ(machine.screen.cursor().row, 5);
}

}  // namespace
