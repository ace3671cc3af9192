#include <gtest/gtest.h>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "tools/png_file.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kGreen = 0x00AA00;
constexpr uint32_t kMagenta = 0xAA00AA;
constexpr uint32_t kYellow = 0xFFFF55;
constexpr uint32_t kWhite = 0xFFFFFF;

// How many pixels of cell (col, row), both from 1, have this colour, for an 8x16 font.
int CountInCell(const test::Picture& picture, int col, int row, uint32_t colour) {
  int count = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      count += picture.pixel((col - 1) * 8 + x, (row - 1) * 16 + y) == colour;
  return count;
}

// Menu T: Files (yellow) at (10,2), a white X at (30,4); the option Gone is not on the screen.
void WriteFixture(const test::TempDir& dir) {
  dir.write("T.ANS", "\x1b[2;10H\x1b[0;1;33mFiles\x1b[4;30H\x1b[0;1;37mX");
  test::MenuFile menu;
  menu.options = {{"Files", 'F'}, {"Gone", 'G'}};
  dir.write("T.PBM", test::MenuFileBytes(menu));
  dir.write("T.GLM", test::HighlightFileBytes({
                         {'F', 0x10, -1, 0, 6, 0, 1},     // relative to Files: (9,2)-(16,2)
                         {'A', 0xE0, 45, 12, 40, 10, 0},  // corners in reverse order, bright yellow
                         {0, 0x40, 1, 20, 5, 20, 0},      // free: not painted
                         {0xE1, 0x40, 1, 22, 5, 22, 0},   // not a painted hotkey
                         {'G', 0x20, 3, 15, 4, 15, 1},    // text not on screen: taken as absolute
                         {'B', 0x50, 78, 25, 90, 27, 0},  // runs off the screen
                     }));
}

TEST(Preview, PaintsEachBlockAsEditModeDoes) {
  test::TempDir dir;
  WriteFixture(dir);
  const auto result =
      test::RunLightbar({"preview", "--menus", dir.path(), "--menu", "T", "-o", dir.file("t.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  const test::Picture picture = test::ReadPng(dir.file("t.png"));
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  struct Case {
    const char* name;
    int col, row;
    uint32_t background;  // every pixel of a blank cell
  } cases[] = {
      {"relative block, left of its text", 9, 2, kBlue},
      {"relative block, right end", 16, 2, kBlue},
      {"past the relative block", 17, 2, kBlack},
      {"above the relative block", 9, 1, kBlack},
      {"reversed corners, top left", 40, 10, kYellow},
      {"reversed corners, bottom right", 45, 12, kYellow},
      {"past the reversed block", 46, 11, kBlack},
      {"free record", 1, 20, kBlack},
      {"hotkey 0xE1", 1, 22, kBlack},
      {"relative without its text", 3, 15, kGreen},
      {"clipped at the screen's corner", 80, 25, kMagenta},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountInCell(picture, c.col, c.row, c.background), 8 * 16) << "case " << c.name;

  // A painted cell keeps its character and foreground on the block's background.
  const int yellowInF = CountInCell(picture, 10, 2, kYellow);
  EXPECT_GT(yellowInF, 10);
  EXPECT_EQ(yellowInF + CountInCell(picture, 10, 2, kBlue), 8 * 16);
  // A glyph outside any block: white on black.
  EXPECT_GT(CountInCell(picture, 30, 4, kWhite), 10);
  EXPECT_GT(CountInCell(picture, 30, 4, kBlack), 10);
  EXPECT_EQ(CountInCell(picture, 31, 4, kWhite), 0);
}

TEST(Preview, ReadsAPsf2FontByItsUnicodeMap) {
  test::TempDir dir;
  WriteFixture(dir);
  // Two glyphs of 8x16: a blank one for ' ', and for 'X' one whose top half is set.
  std::string font = std::string("\x72\xB5\x4A\x86", 4);
  for (uint32_t field : {0u, 32u, 1u, 2u, 16u, 16u, 8u})
    for (int i = 0; i < 4; ++i) font += static_cast<char>((field >> (8 * i)) & 0xFF);
  font += std::string(16, '\0');
  font += std::string(8, '\xFF') + std::string(8, '\0');
  font += std::string(" \xFF", 2);
  font += std::string("X\xFEX\xCC\x81\xFF", 6);  // 'X', then a sequence X + combining acute
  dir.write("test.psf", font);
  const auto result =
      test::RunLightbar({"preview", "--menus", dir.path(), "--menu", "T", "-o", dir.file("t.png"),
                         "--font", dir.file("test.psf"), "--rows", "30"});
  ASSERT_EQ(result.status, 0) << result.err;
  const test::Picture picture = test::ReadPng(dir.file("t.png"));
  ASSERT_EQ(picture.height, 30 * 16);
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(picture.pixel(29 * 8 + 3, 3 * 16 + y), y < 8 ? kWhite : kBlack) << "glyph row " << y;
}

}  // namespace
