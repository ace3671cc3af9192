/*
 * Checks saving, highlighting and restoring rectangular blocks of a 40 by 25 text screen, both by
 * the resulting cells and by the exact host calls made. A case usually writes cells, saves them
 * into a holder, highlights the block and restores it, then compares the call log or a snapshot of
 * the screen with what was there before. The fixture's host is shared by the cases inside one
 * test, so loops clear the log before the calls they count. Corners may come in either order and
 * may lie outside the screen.
 */
#include "module/screen/blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_host.h"

namespace {

using board::HostCall;
using lightbar::SavedBlock;

HostCall Goto(int col, int row) {
  return {"gotoxy", {col, row}};
}
HostCall Color(int attribute) {
  return {"setcolor", {attribute}};
}
HostCall Put(char character) {
  return {"putchar", {static_cast<int>(static_cast<uint8_t>(character))}};
}

// Rows of text and attributes of the whole screen.
std::vector<std::string> Snapshot(const test::FakeHost& host) {
  // Each row adds two strings, so a row's text is at index 2 * (row - 1) and its attributes at 2 *
  // row - 1. Tests below index the result this way.
  std::vector<std::string> rows;
  for (int row = 1; row <= host.machine.screen.rows(); ++row) {
    rows.push_back(host.rowText(row));
    rows.push_back(host.rowAttrs(row));
  }
  return rows;
}

int Count(const std::vector<HostCall>& calls, const std::string& name) {
  int n = 0;
  for (const auto& call : calls) n += call.name == name;
  return n;
}

class ScreenBlocks : public ::testing::Test {
 protected:
  // A nonzero, different-looking cell everywhere: letters on varying colours.
  void FillPattern() {
    // The attribute runs from 0x11 to 0x7F, so neither half is ever zero. A saved zero therefore
    // means a cell off the screen, and a highlight with colour 0 changes each cell it reaches. At
    // column 1, row 1 the attribute is 0x22 and the letter 'C', giving 0x2243.
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 40; ++col)
        host.machine.screen.setCell(
            col, row,
            static_cast<uint16_t>((((row % 7 + 1) << 4 | (col % 15 + 1)) << 8) |
                                  ('A' + (col + row) % 26)));
  }
  uint16_t Cell(int col, int row) const { return host.machine.screen.cell(col, row); }
  // A new case on the same host: a fresh pattern, an empty log, the cursor at (col, row).
  void StartCase(int col = 1, int row = 1) {
    // The log is cleared last, so a case counts only the calls made after its setup.
    FillPattern();
    host.machine.screen.setCursor(col, row);
    host.log.clear();
  }

  test::FakeHost host{40, 25};
  lightbar::LocalScreen screen = test::FakeHost::Screen();
  SavedBlock holder;
};

// Walks one full round: save without any output, overwrite the cells, restore, and check calls,
// cells and cursor.
TEST_F(ScreenBlocks, RestoreSendsEachRowThenColourSevenAndTheCursorBack) {
  host.writeScreen(3, 2, "AB", 0x1E);
  host.writeScreen(3, 3, "C", 0x1E);
  host.writeScreen(4, 3, "D", 0x2F);
  host.machine.screen.setCursor(7, 9);
  lightbar::SaveBlock(screen, holder, 3, 2, 4, 3);
  EXPECT_TRUE(host.log.calls().empty());
  ASSERT_TRUE(holder.has_value());
  // Cells are held row by row with the attribute in the high byte: 'A' (0x41) in 0x1E becomes
  // 0x1E41.
  EXPECT_EQ(*holder, (std::vector<uint16_t>{0x1E41, 0x1E42, 0x1E43, 0x2F44}));

  host.writeScreen(3, 2, "xx");
  host.writeScreen(3, 3, "yy");
  // The corners are given the other way round than to SaveBlock and must still name the same
  // block.
  lightbar::RestoreBlock(screen, holder, 4, 3, 3, 2);
  // A colour is sent only when it differs from the one before. 'C' has the 0x1E of 'B', so no
  // colour follows the move to row 3; 'D' in 0x2F needs one.
  const std::vector<HostCall> expected = {Goto(3, 2),  Color(0x1E), Put('A'),    Put('B'),
                                          Goto(3, 3),  Put('C'),    Color(0x2F), Put('D'),
                                          Color(0x07), Goto(7, 9)};
  EXPECT_EQ(host.log.calls(), expected);
  // A restore uses up the saved block, so the same holder cannot be restored twice.
  EXPECT_FALSE(holder.has_value());
  EXPECT_EQ(host.rowText(2).substr(0, 6), "  AB  ");
  // Attributes come as two hex digits a column, so 12 characters cover columns 1 to 6.
  EXPECT_EQ(host.rowAttrs(2).substr(0, 12), "07071E1E0707");
  EXPECT_EQ(host.rowText(3).substr(0, 6), "  CD  ");
  EXPECT_EQ(host.rowAttrs(3).substr(0, 12), "07071E2F0707");
  EXPECT_EQ(host.machine.screen.cursor().col, 7);
  EXPECT_EQ(host.machine.screen.cursor().row, 9);
}

TEST_F(ScreenBlocks, RestoreWithNothingSavedWritesNothing) {
  lightbar::RestoreBlock(screen, holder, 1, 1, 5, 5);
  EXPECT_TRUE(host.log.calls().empty());
  EXPECT_TRUE(host.line.empty());
}

TEST_F(ScreenBlocks, CursorComesFromTheActivePageAndCellsFromPageZero) {
  host.writeScreen(2, 2, "Q", 0x1F);
  // Makes the BIOS data area name page 1 as active, with its own cursor entry. Its zero-based
  // column 10 and row 3 must come back as Goto(11, 4), while the character and foreground are
  // still those written to the visible cell at 2,2.
  host.machine.memory.write8(0x40, 0x62, 1);       // active page 1
  host.machine.memory.write8(0x40, 0x50 + 2, 10);  // page 1 column, from 0
  host.machine.memory.write8(0x40, 0x50 + 3, 3);   // page 1 row, from 0
  lightbar::HighlightBlock(screen, 2, 2, 2, 2, 0x40);
  EXPECT_EQ(host.log.calls(),
            (std::vector<HostCall>{Goto(2, 2), Color(0x4F), Put('Q'), Goto(11, 4)}));
}

TEST_F(ScreenBlocks, CornersInEitherOrderGiveTheSameBlock) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
  } cases[] = {
      {"as given", 10, 5, 3, 2},
      {"reversed", 3, 2, 10, 5},
      {"mixed", 3, 5, 10, 2},
      {"mixed reversed", 10, 2, 3, 5},
  };
  for (const auto& c : cases) {
    StartCase();
    const auto before = Snapshot(host);
    SavedBlock saved;
    lightbar::SaveBlock(screen, saved, c.x1, c.y1, c.x2, c.y2);
    ASSERT_TRUE(saved.has_value()) << "case " << c.name;
    // Columns 3 to 10 and rows 2 to 5 make 8 * 4 = 32 cells.
    ASSERT_EQ(saved->size(), 32u) << "case " << c.name;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 8; ++j)
        EXPECT_EQ((*saved)[static_cast<size_t>(i * 8 + j)], Cell(3 + j, 2 + i))
            << "case " << c.name << " cell " << i << "," << j;

    lightbar::HighlightBlock(screen, c.x1, c.y1, c.x2, c.y2, 0x00);
    std::vector<HostCall> gotos;
    for (const auto& call : host.log.calls())
      if (call.name == "gotoxy") gotos.push_back(call);
    // One move for each of the four rows, then the cursor back to 1,1, where StartCase put it.
    EXPECT_EQ(gotos,
              (std::vector<HostCall>{Goto(3, 2), Goto(3, 3), Goto(3, 4), Goto(3, 5), Goto(1, 1)}))
        << "case " << c.name;
    EXPECT_EQ(Count(host.log.calls(), "putchar"), 32) << "case " << c.name;
    // Rows 1 to 6 from column 1 to 11: the block's backgrounds black, the rest untouched.
    for (int row = 1; row <= 6; ++row) {
      std::string attrs = before[2 * row - 1].substr(0, 22);
      // The first hex digit of a column is its background, at 2 * (col - 1); zeroing it there
      // predicts a highlight with colour 0. Column 11 and rows 1 and 6 stay as they were, to catch
      // a block drawn one cell too large.
      if (row >= 2 && row <= 5)
        for (int col = 3; col <= 10; ++col) attrs[static_cast<size_t>(2 * (col - 1))] = '0';
      EXPECT_EQ(host.rowText(row).substr(0, 11), before[2 * (row - 1)].substr(0, 11))
          << "case " << c.name << " row " << row;
      EXPECT_EQ(host.rowAttrs(row).substr(0, 22), attrs) << "case " << c.name << " row " << row;
    }

    // Restoring with the corners swapped once more shows that the order need not match the one
    // used for saving.
    lightbar::RestoreBlock(screen, saved, c.x2, c.y2, c.x1, c.y1);
    EXPECT_EQ(Snapshot(host), before) << "case " << c.name;
  }
}

// Pins the smallest restore: move, colour, character, then colour 7 and the cursor back. Attribute
// 0xFF must get its colour like any other, so no attribute value can stand for "no colour sent
// yet".
TEST_F(ScreenBlocks, OneCellCostsOneMoveOneColourOneCharacter) {
  struct Case {
    const char* name;
    uint8_t attribute;
    std::vector<HostCall> restore;
  } cases[] = {
      {"ordinary attribute", 0x1F, {Goto(5, 6), Color(0x1F), Put('Q'), Color(7), Goto(20, 10)}},
      {"attribute 255 gets its colour too",
       0xFF,
       {Goto(5, 6), Color(0xFF), Put('Q'), Color(7), Goto(20, 10)}},
  };
  for (const auto& c : cases) {
    host.log.clear();
    host.writeScreen(5, 6, "Q", c.attribute);
    host.machine.screen.setCursor(20, 10);
    lightbar::SaveBlock(screen, holder, 5, 6, 5, 6);
    ASSERT_TRUE(holder.has_value()) << "case " << c.name;
    EXPECT_EQ(holder->size(), 1u) << "case " << c.name;
    lightbar::RestoreBlock(screen, holder, 5, 6, 5, 6);
    EXPECT_EQ(host.log.calls(), c.restore) << "case " << c.name;
  }
}

// Regression: a block write started from "last colour" 255, so cells in attribute 0xFF were drawn
// in whatever colour the host had last, and a restore changed the art for good.
TEST_F(ScreenBlocks, CellsInAttribute255KeepTheirColour) {
  host.writeScreen(3, 2, "AB", 0xFF);
  lightbar::SaveBlock(screen, holder, 3, 2, 4, 2);
  lightbar::HighlightBlock(screen, 3, 2, 4, 2, 0x00);
  // Colour 0 clears the background and keeps the foreground: 0xFF becomes 0x0F.
  EXPECT_EQ(host.rowAttrs(2).substr(4, 4), "0F0F");
  lightbar::RestoreBlock(screen, holder, 3, 2, 4, 2);
  EXPECT_EQ(host.rowText(2).substr(2, 2), "AB");
  EXPECT_EQ(host.rowAttrs(2).substr(4, 4), "FFFF");
  host.log.clear();
  // Background 0xF0 with foreground 0x0F gives 0xFF, so the highlight has to send that value even
  // as its first colour.
  lightbar::HighlightBlock(screen, 3, 2, 4, 2, 0xF0);  // the highlight is 0xFF itself
  EXPECT_EQ(host.log.calls(),
            (std::vector<HostCall>{Goto(3, 2), Color(0xFF), Put('A'), Put('B'), Goto(1, 1)}));
}

TEST_F(ScreenBlocks, UniformBlockCostsOneColourChangeDespiteRowMoves) {
  for (int row = 4; row <= 6; ++row) host.writeScreen(10, row, "abcd", 0x1E);
  lightbar::SaveBlock(screen, holder, 10, 4, 13, 6);
  lightbar::RestoreBlock(screen, holder, 10, 4, 13, 6);
  // Three row moves and the cursor's return make 4; three rows of four cells make 12 characters.
  EXPECT_EQ(Count(host.log.calls(), "gotoxy"), 4);
  EXPECT_EQ(Count(host.log.calls(), "putchar"), 12);
  std::vector<HostCall> colours;
  for (const auto& call : host.log.calls())
    if (call.name == "setcolor") colours.push_back(call);
  // The colour carries over from row to row, so 0x1E is sent once for the block, and 0x07 closes
  // the restore.
  EXPECT_EQ(colours, (std::vector<HostCall>{Color(0x1E), Color(0x07)}));

  host.log.clear();
  lightbar::HighlightBlock(screen, 10, 4, 13, 6, 0x40);
  // One change, not two: unlike a restore, a highlight does not end by setting colour 7.
  EXPECT_EQ(Count(host.log.calls(), "setcolor"), 1);
}

// The new attribute takes its high half from the colour and its low half from the cell. Colour
// 0x4F on 0x1E gives 0x4E, so the colour's own foreground is ignored; 0x9A on 0x70 gives 0x90,
// which keeps the top bit of the colour.
TEST_F(ScreenBlocks, HighlightKeepsCharacterAndForegroundOnTheNewBackground) {
  struct Case {
    const char* name;
    std::vector<uint8_t> attributes;
    uint8_t colour;
    std::string expectedAttrs;
  } cases[] = {
      {"foreground kept, background from the colour", {0x1E}, 0x4F, "4E"},
      {"colour 0 turns backgrounds black", {0x1E, 0x7F, 0xC3}, 0x00, "0E0F03"},
      {"blink bit of the colour", {0x07, 0x70}, 0x9A, "9790"},
  };
  for (const auto& c : cases) {
    host.log.clear();
    for (size_t i = 0; i < c.attributes.size(); ++i)
      host.writeScreen(1 + static_cast<int>(i), 1, std::string(1, static_cast<char>('A' + i)),
                       c.attributes[i]);
    const int last = static_cast<int>(c.attributes.size());
    lightbar::HighlightBlock(screen, 1, 1, last, 1, c.colour);
    EXPECT_EQ(host.rowText(1).substr(0, c.attributes.size()),
              std::string("ABC").substr(0, c.attributes.size()))
        << "case " << c.name;
    EXPECT_EQ(host.rowAttrs(1).substr(0, c.expectedAttrs.size()), c.expectedAttrs)
        << "case " << c.name;
  }
  host.log.clear();
  host.writeScreen(1, 1, "A", 0x1E);
  lightbar::HighlightBlock(screen, 1, 1, 1, 1, 0x4F);
  EXPECT_EQ(host.log.calls(),
            (std::vector<HostCall>{Goto(1, 1), Color(0x4E), Put('A'), Goto(1, 1)}));
}

TEST_F(ScreenBlocks, AfterHighlightTheColourIsTheLastWritten) {
  host.writeScreen(1, 3, "ab", 0x07);
  host.writeScreen(3, 3, "c", 0x0C);
  // The cells become 0x27, 0x27 and 0x2C: two colour changes, and the last one stays in force on
  // the console.
  lightbar::HighlightBlock(screen, 1, 3, 3, 3, 0x20);
  ASSERT_FALSE(host.log.calls().empty());
  EXPECT_EQ(host.log.calls().back(), Goto(1, 1));
  EXPECT_EQ(Count(host.log.calls(), "setcolor"), 2);
  EXPECT_EQ(host.console().color(), 0x2C);
}

TEST_F(ScreenBlocks, SavingOverAHeldBufferReplacesItSilently) {
  // Five filler cells, more than the new block has, so that leftovers would show in the size as
  // well as in the values.
  holder = std::vector<uint16_t>(5, 0xDEAD);
  host.writeScreen(2, 2, "hi", 0x31);
  lightbar::SaveBlock(screen, holder, 2, 2, 3, 2);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(*holder, (std::vector<uint16_t>{0x3168, 0x3169}));
  EXPECT_TRUE(host.log.calls().empty());
  EXPECT_TRUE(host.line.empty());
}

// Regression: restoring with corners larger than the saved block read past the saved cells.
TEST_F(ScreenBlocks, RestoreWithLargerCornersWritesOnlyTheSavedCells) {
  host.writeScreen(4, 4, "ok", 0x1A);
  lightbar::SaveBlock(screen, holder, 4, 4, 5, 4);
  // These corners span 3 by 2 cells, but only two were saved. The write must stop after 'k', with
  // no move to row 5, and still end with colour 7 and the cursor.
  lightbar::RestoreBlock(screen, holder, 4, 4, 6, 5);
  EXPECT_EQ(host.log.calls(), (std::vector<HostCall>{Goto(4, 4), Color(0x1A), Put('o'), Put('k'),
                                                     Color(7), Goto(1, 1)}));
  EXPECT_FALSE(holder.has_value());
}

TEST_F(ScreenBlocks, SwapBytesExchangesCorners) {
  // The two ends of the signed byte range, where swapping by sums or differences could overflow.
  int8_t first = -128;
  int8_t second = 127;
  lightbar::SwapBytes(first, second);
  EXPECT_EQ(first, 127);
  EXPECT_EQ(second, -128);
}

// Regression: a block running past the right edge painted the start of the next row.
TEST_F(ScreenBlocks, BlockPastTheRightEdgeLeavesTheNextRowAlone) {
  FillPattern();
  const auto before = Snapshot(host);
  // Six columns from 38, of which 38 to 40 exist on a 40-column screen.
  lightbar::SaveBlock(screen, holder, 38, 2, 43, 3);
  ASSERT_TRUE(holder.has_value());
  // The saved block keeps its full width, with zeros for the columns off the screen, so each row
  // still starts at a multiple of 6.
  const std::vector<uint16_t> expected = {Cell(38, 2), Cell(39, 2), Cell(40, 2), 0, 0, 0,
                                          Cell(38, 3), Cell(39, 3), Cell(40, 3), 0, 0, 0};
  EXPECT_EQ(*holder, expected);

  lightbar::HighlightBlock(screen, 38, 2, 43, 3, 0x00);
  // Colours are left out because the pattern changes them from cell to cell; only moves and
  // characters matter here.
  std::vector<HostCall> shape;
  for (const auto& call : host.log.calls())
    if (call.name != "setcolor") shape.push_back(call);
  const std::vector<HostCall> rows = {Goto(38, 2),
                                      Put(static_cast<char>(Cell(38, 2))),
                                      Put(static_cast<char>(Cell(39, 2))),
                                      Put(static_cast<char>(Cell(40, 2))),
                                      Goto(38, 3),
                                      Put(static_cast<char>(Cell(38, 3))),
                                      Put(static_cast<char>(Cell(39, 3))),
                                      Put(static_cast<char>(Cell(40, 3))),
                                      Goto(1, 1)};
  EXPECT_EQ(shape, rows);
  // In linear video memory, columns 41 to 43 of a row are columns 1 to 3 of the next, so an
  // overrun from rows 2 and 3 would show at the start of rows 3 and 4.
  for (int row : {3, 4}) {
    EXPECT_EQ(host.rowText(row).substr(0, 5), before[2 * (row - 1)].substr(0, 5)) << row;
    EXPECT_EQ(host.rowAttrs(row).substr(0, 10), before[2 * row - 1].substr(0, 10)) << row;
  }

  lightbar::RestoreBlock(screen, holder, 43, 3, 38, 2);
  EXPECT_EQ(Snapshot(host), before);
}

// Regression: corners far outside the screen read and wrote cells outside the screen.
TEST_F(ScreenBlocks, CornersOutsideTheScreenTouchOnlyVisibleCells) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    int firstCol, lastCol, firstRow, lastRow;  // the visible part; firstCol 0 when none
  } cases[] = {
      {"whole signed-byte range", -128, -128, 127, 127, 1, 40, 1, 25},
      {"entirely above and left", -128, -128, 0, 0, 0, 0, 0, 0},
      {"entirely below", 5, 26, 9, 127, 0, 0, 0, 0},
      {"entirely right", 41, 3, 127, 5, 0, 0, 0, 0},
      {"across the left edge", -3, 3, 2, 4, 1, 2, 3, 4},
      {"across the bottom right corner", 127, 127, 37, 23, 37, 40, 23, 25},
      {"wrapped offset", 5, -116, 8, 2, 5, 8, 1, 2},
  };
  for (const auto& c : cases) {
    StartCase(12, 13);
    const auto before = Snapshot(host);
    // Left and top are the zero-based corner of the whole block, which may be negative. Across the
    // left edge, x from -3 to 2 gives left -4 and width 6, so the cell at column 1, row 3 is saved
    // at index 0 * 6 + 4 = 4.
    const int left = std::min(c.x1, c.x2) - 1;
    const int top = std::min(c.y1, c.y2) - 1;
    const int width = std::abs(c.x2 - c.x1) + 1;
    const int height = std::abs(c.y2 - c.y1) + 1;
    const auto visible = [&](int col, int row) {
      return c.firstCol != 0 && col >= c.firstCol && col <= c.lastCol && row >= c.firstRow &&
             row <= c.lastRow;
    };

    SavedBlock saved;
    lightbar::SaveBlock(screen, saved, c.x1, c.y1, c.x2, c.y2);
    ASSERT_TRUE(saved.has_value()) << "case " << c.name;
    // The holder has the size of the requested block, not of its visible part: the whole
    // signed-byte range saves 256 * 256 = 65536 cells, of which 1000 are on the screen.
    ASSERT_EQ(saved->size(), static_cast<size_t>(width * height)) << "case " << c.name;
    size_t nonzero = 0;
    for (uint16_t cell : *saved) nonzero += cell != 0;
    size_t visibleCells = 0;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 40; ++col)
        if (visible(col, row)) {
          ++visibleCells;
          EXPECT_EQ((*saved)[static_cast<size_t>((row - 1 - top) * width + (col - 1 - left))],
                    Cell(col, row))
              << "case " << c.name << " at " << col << "," << row;
        }
    // As the pattern has no zero cell, equal counts prove that the cells off the screen were saved
    // as zero.
    EXPECT_EQ(nonzero, visibleCells) << "case " << c.name;

    lightbar::HighlightBlock(screen, c.x1, c.y1, c.x2, c.y2, 0x00);
    std::vector<HostCall> gotos;
    for (const auto& call : host.log.calls())
      if (call.name == "gotoxy") gotos.push_back(call);
    std::vector<HostCall> expectedGotos;
    if (c.firstCol != 0)
      for (int row = c.firstRow; row <= c.lastRow; ++row)
        expectedGotos.push_back(Goto(c.firstCol, row));
    // The cursor is put back even when nothing of the block is visible, so there is always one
    // move at the end.
    expectedGotos.push_back(Goto(12, 13));
    EXPECT_EQ(gotos, expectedGotos) << "case " << c.name;
    EXPECT_EQ(Count(host.log.calls(), "putchar"), static_cast<int>(visibleCells))
        << "case " << c.name;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 40; ++col) {
        // The old attribute is read back from the snapshot's hex digits, since the highlight has
        // already changed the live cell.
        const auto oldAttr = std::stoi(before[2 * row - 1].substr(2 * (col - 1), 2), nullptr, 16);
        EXPECT_EQ(host.machine.screen.attribute(col, row),
                  visible(col, row) ? oldAttr & 0x0F : oldAttr)
            << "case " << c.name << " at " << col << "," << row;
      }

    host.log.clear();
    lightbar::RestoreBlock(screen, saved, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Count(host.log.calls(), "gotoxy"), static_cast<int>(expectedGotos.size()))
        << "case " << c.name;
    EXPECT_EQ(Count(host.log.calls(), "putchar"), static_cast<int>(visibleCells))
        << "case " << c.name;
    // Guards the index below. Even a block wholly off the screen ends its restore with colour 7
    // and the cursor move, which makes two calls.
    ASSERT_GE(host.log.calls().size(), 2u) << "case " << c.name;
    EXPECT_EQ(host.log.calls()[host.log.calls().size() - 2], Color(7)) << "case " << c.name;
    EXPECT_EQ(Snapshot(host), before) << "case " << c.name;
  }
}

}  // namespace
