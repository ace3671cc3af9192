// The PC's screen painted on a terminal: glyphs, colours, and only the cells that changed.
#include "board/sysop_terminal/screen_painter.h"

#include <gtest/gtest.h>

#include "board/sysop_terminal/terminal.h"
#include "pc/machine.h"
#include "sysop_terminal/pty.h"

namespace {

// The order of the members matters: the terminal opens the slave that pty provides, and the
// painter draws through the terminal. They are destroyed in reverse, so pty still drains the
// output while the terminal goes away.
class ScreenPainterTest : public ::testing::Test {
 protected:
  test::Pty pty;
  board::Terminal terminal{{pty.slavePath(), "xterm-256color", false}};
  board::ScreenPainter painter{terminal};
  pc::Machine machine;

  // Paints and returns what the terminal received.
  std::string paint() {
    painter.paint(machine.screen);
    return pty.takeOutput();
  }
};

TEST_F(ScreenPainterTest, OnlyChangedCellsAreSentAgain) {
  // The first paint sends the whole screen; only after it do the counts show what changed.
  paint();
  EXPECT_EQ(painter.lastCellCount(), 80 * 25);
  // The low byte is the character and the high byte the attribute: code 0x01 shows as U+263A, in
  // attribute 0x1F.
  machine.screen.setCell(10, 5, 0x1F01);
  const std::string changed = paint();
  EXPECT_EQ(painter.lastCellCount(), 1);
  EXPECT_NE(changed.find("\xe2\x98\xba"), std::string::npos) << "no smiley in: " << changed;
  EXPECT_LT(changed.size(), 64u) << changed;
  const std::string again = paint();
  EXPECT_EQ(painter.lastCellCount(), 0);
  EXPECT_EQ(again.find("\xe2\x98\xba"), std::string::npos);
}

TEST_F(ScreenPainterTest, ControlCodesAndHighBytesShowAsGlyphs) {
  paint();
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {{0x03, "\xe2\x99\xa5"}, {0x1B, "\xe2\x86\x90"}, {0x7F, "\xe2\x8c\x82"},
               {0x0D, "\xe2\x99\xaa"}, {0xC9, "\xe2\x95\x94"}, {0xE1, "\xc3\x9f"}};
  for (const auto& c : cases) {
    // Each case overwrites the same cell with another byte, so each paint has one changed cell to
    // send.
    machine.screen.setCell(1, 1, static_cast<uint16_t>(0x0700 | c.byte));
    const std::string out = paint();
    EXPECT_NE(out.find(c.utf8), std::string::npos) << "byte " << int{c.byte} << ": " << out;
    if (c.byte == 0x03 || c.byte == 0x7F) {  // never sent as the control itself
      EXPECT_EQ(out.find(static_cast<char>(c.byte)), std::string::npos) << "byte " << int{c.byte};
    }
  }
}

TEST_F(ScreenPainterTest, AttributeBitSevenIsABrightBackground) {
  paint();
  // The high nibble is the background: 0xC is red (4) with bit seven set, 0x4 is red alone.
  machine.screen.setCell(3, 3, 0xC041);  // 'A', black on bright red
  const std::string bright = paint();
  machine.screen.setCell(3, 3, 0x4041);  // 'A', black on red
  const std::string plain = paint();
  EXPECT_NE(bright.find("48;5;203"), std::string::npos) << bright;
  EXPECT_NE(plain.find("48;5;124"), std::string::npos) << plain;
  EXPECT_EQ(bright.find(";5m"), std::string::npos) << "blink in: " << bright;
  EXPECT_EQ(bright.find("[5m"), std::string::npos) << "blink in: " << bright;
}

TEST_F(ScreenPainterTest, AfterAResizeEveryCellIsPaintedAgain) {
  paint();
  // No cell changes between the two paints, so the full count can come only from the invalidation.
  painter.invalidate();
  paint();
  EXPECT_EQ(painter.lastCellCount(), 80 * 25);
}

}  // namespace
