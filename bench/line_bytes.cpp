/*
 * Counts the bytes of terminal output without producing any. ShortestMoveBytes() prices a cursor
 * move as the cheaper of an absolute position and separate vertical and horizontal steps.
 * NaiveHostBytes() prices a log of host calls as if each one sent its position or colour in full.
 */
#include "bench/line_bytes.h"

#include <algorithm>
#include <string>
#include <variant>

namespace bench {

namespace {

size_t Digits(int n) {
  return std::to_string(n).size();
}

// ESC [ n final, n left out when it is 1.
size_t CountedSequence(int n) {
  return n == 1 ? 3 : 3 + Digits(n);
}

size_t AbsoluteMove(pc::CursorPosition to) {
  if (to.col == 1 && to.row == 1) return 3;    // ESC [ H
  if (to.col == 1) return 3 + Digits(to.row);  // ESC [ r H
  // Row 24, column 5 is ESC [ 24 ; 5 H, 4 + 2 + 1 = 7 bytes.
  return 4 + Digits(to.row) + Digits(to.col);  // ESC [ r ; c H
}

// Line feeds are taken to keep the column, which lets the result be added to HorizontalMove().
// Three rows down cost 3 line feeds; five cost 4 bytes as a sequence.
size_t VerticalMove(int fromRow, int toRow) {
  if (toRow == fromRow) return 0;
  if (toRow > fromRow)
    return std::min<size_t>(static_cast<size_t>(toRow - fromRow),  // LFs
                            CountedSequence(toRow - fromRow));
  return CountedSequence(fromRow - toRow);
}

size_t HorizontalMove(int fromCol, int toCol) {
  if (toCol == fromCol) return 0;
  // From column 80 to 2, CR and ESC [ C take 4 bytes, against 5 for ESC [ 78 D.
  size_t best = toCol == 1 ? 1 : 1 + CountedSequence(toCol - 1);  // CR, then forward
  if (toCol > fromCol) best = std::min(best, CountedSequence(toCol - fromCol));
  if (toCol < fromCol) {
    const auto back = static_cast<size_t>(fromCol - toCol);
    best = std::min({best, back, CountedSequence(fromCol - toCol)});  // BSs or ESC [ n D
  }
  return best;
}

struct Rendition {
  bool bright = false;
  bool blink = false;
  int fg = 0;
  int bg = 0;
};
Rendition Of(uint8_t attribute) {
  // 0x1E gives bright, foreground 6 and background 1.
  return {(attribute & 0x08) != 0, (attribute & 0x80) != 0, attribute & 7, attribute >> 4 & 7};
}

// The bytes of ESC [ p1 ; p2 ... m, parameter by parameter.
class Sgr {
 public:
  Sgr& add(bool wanted, size_t digits) {
    if (wanted) {
      chars_ += digits;
      ++count_;
    }
    return *this;
  }
  // Three bytes for ESC, [ and m, then the digits and a separator between parameters: 0x1E costs 3
  // + 6 + 3 = 12.
  size_t bytes() const { return 3 + chars_ + (count_ ? count_ - 1 : 0); }

 private:
  size_t chars_ = 0;
  size_t count_ = 0;
};

}  // namespace

size_t ShortestMoveBytes(std::optional<pc::CursorPosition> from, pc::CursorPosition to) {
  // From an unknown position only an absolute move is certain to arrive.
  if (!from) return AbsoluteMove(to);
  if (from->col == to.col && from->row == to.row) return 0;
  return std::min(AbsoluteMove(to),
                  VerticalMove(from->row, to.row) + HorizontalMove(from->col, to.col));
}

size_t NaiveHostBytes(std::span<const board::HostCall> calls) {
  size_t bytes = 0;
  for (const board::HostCall& call : calls) {
    if (call.name == "gotoxy") {
      // The call holds the column first, the sequence the row first; the sum is the same.
      bytes += 4 + Digits(std::get<int>(call.args[1])) + Digits(std::get<int>(call.args[0]));
    } else if (call.name == "setcolor") {  // 0 ; [1 ;] [5 ;] 3f ; 4b
      const Rendition r = Of(static_cast<uint8_t>(std::get<int>(call.args[0])));
      bytes +=
          Sgr().add(true, 1).add(r.bright, 1).add(r.blink, 1).add(true, 2).add(true, 2).bytes();
    } else if (call.name == "putchar") {
      bytes += 1;
    } else if (call.name == "print") {
      const std::string& text = std::get<std::string>(call.args[0]);
      // Each newline counts as two bytes, so "a\n" costs 3.
      bytes += text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
  }
  return bytes;
}

}  // namespace bench
