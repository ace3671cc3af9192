// The local text screen as the module sees it: five far locations set once per call.
#pragma once

#include <cstdint>
#include <span>

#include "module/host/far.h"

namespace lightbar {

// A screen position, counted from 1.
struct ScreenPos {
  int col = 0;
  int row = 0;
  bool operator==(const ScreenPos&) const = default;
};

struct LocalScreen {
  FarAddress columns;      // BIOS word: number of columns
  FarAddress activePage;   // BIOS byte: active display page
  FarAddress cursorTable;  // BIOS: column and row byte per page, from 0
  FarAddress video;        // colour text video memory, page 0
  FarAddress lastRow;      // BIOS byte: number of the last row (rows - 1)

  int cols() const { return ReadFar16(columns); }
  int rows() const { return ReadFar8(lastRow) + 1; }
  int page() const { return ReadFar8(activePage); }
  // Cursor of the active page, from 1.
  ScreenPos cursor() const;

  // Number of the cell (col, row) counted from 1, or -1 when it is outside the screen.
  int cellIndex(int col, int row) const;
  // Cell number `index` from the start of video memory; 0 when outside the modelled memory.
  uint16_t cell(int index) const;
  void setCell(int index, uint16_t value) const;
  // The character bytes and attributes of the whole screen, cell after cell (2 bytes a cell),
  // or an empty span when the host gives no video memory.
  std::span<const uint8_t> cells() const;
};

}  // namespace lightbar
