#include "board/host_console/encoding.h"

#include <string_view>
#include <utility>
#include <vector>

namespace board {

namespace {
constexpr uint8_t kIntensity = 0x08;
constexpr uint8_t kBlink = 0x80;
// PC colour to ANSI colour number; the table is its own inverse.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ESC [ n final, with n left out when it is 1.
std::string Sequence(int count, char final) {
  std::string bytes = "\x1b[";
  if (count != 1) bytes += std::to_string(count);
  return bytes + final;
}

std::string AbsoluteMove(pc::CursorPosition to) {
  if (to.col == 1 && to.row == 1) return "\x1b[H";
  if (to.col == 1) return "\x1b[" + std::to_string(to.row) + "H";
  return "\x1b[" + std::to_string(to.row) + ";" + std::to_string(to.col) + "H";
}

std::vector<std::string> HorizontalMoves(int fromCol, int toCol) {
  if (fromCol == toCol) return {""};
  std::vector<std::string> moves;
  if (toCol == 1) moves.push_back("\r");
  // A backspace or a few cost less than ESC [ n D.
  if (toCol < fromCol && fromCol - toCol <= 3) moves.push_back(std::string(fromCol - toCol, '\b'));
  if (toCol > fromCol) moves.push_back(Sequence(toCol - fromCol, 'C'));
  if (toCol < fromCol) moves.push_back(Sequence(fromCol - toCol, 'D'));
  if (toCol > 1) moves.push_back("\r" + Sequence(toCol - 1, 'C'));
  return moves;
}

std::vector<std::string> VerticalMoves(int fromRow, int toRow) {
  if (fromRow == toRow) return {""};
  // A line feed or a few cost less than ESC [ n B; the target row is on the screen, so none
  // of them scrolls.
  if (toRow > fromRow && toRow - fromRow <= 3) return {std::string(toRow - fromRow, '\n')};
  if (toRow > fromRow) return {Sequence(toRow - fromRow, 'B')};
  return {Sequence(fromRow - toRow, 'A')};
}

// ESC [ parts m, the parts added one by one; short enough to stay in the string itself.
class Sgr {
 public:
  Sgr() : bytes_("\x1b[") {}
  void add(char part) { add(std::string_view(&part, 1)); }
  void add(std::string_view part) {
    if (bytes_.size() > 2) bytes_ += ';';
    bytes_ += part;
  }
  void addColor(char kind, int pcColor) {
    const char part[2] = {kind, static_cast<char>('0' + kPcToAnsi[pcColor & 7])};
    add(std::string_view(part, 2));
  }
  std::string done() && { return std::move(bytes_) + 'm'; }

 private:
  std::string bytes_;
};

// ESC [ m alone is the reset; with other parts the 0 is written out, since a leading empty
// parameter is not read alike by every terminal.
std::string ResetForm(uint8_t to) {
  if (to == 0x07) return "\x1b[m";
  Sgr sgr;
  sgr.add('0');
  if (to & kIntensity) sgr.add('1');
  if (to & kBlink) sgr.add('5');
  if ((to & 7) != 7) sgr.addColor('3', to & 7);
  if ((to >> 4 & 7) != 0) sgr.addColor('4', to >> 4 & 7);
  return std::move(sgr).done();
}
}  // namespace

bool ActsOnTerminal(uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x05:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x1B:
    case 0x7F:
      return true;
    default:
      return false;
  }
}

std::string CursorMoveBytes(std::optional<pc::CursorPosition> from, pc::CursorPosition to,
                            std::optional<pc::CursorPosition> saved) {
  if (from && from->col == to.col && from->row == to.row) return {};
  // The absolute form wins a tie: it puts right whatever a terminal made of earlier bytes.
  std::string best = AbsoluteMove(to);
  const auto relative = [&](pc::CursorPosition start, const std::string& prefix) {
    for (const std::string& horizontal : HorizontalMoves(start.col, to.col)) {
      for (const std::string& vertical : VerticalMoves(start.row, to.row)) {
        if (prefix.size() + horizontal.size() + vertical.size() < best.size())
          best = prefix + horizontal + vertical;
      }
    }
  };
  if (from) relative(*from, "");
  if (saved) relative(*saved, "\x1b[u");
  return best;
}

std::string ColorBytes(std::optional<uint8_t> from, uint8_t to) {
  if (!from) return ResetForm(to);
  if (*from == to) return {};
  std::string best = ResetForm(to);
  // Without a reset, bold and blink can only go on: not every terminal knows 22 and 25.
  const bool losesBit = (*from & ~to & (kIntensity | kBlink)) != 0;
  if (!losesBit) {
    Sgr sgr;
    if (to & ~*from & kIntensity) sgr.add('1');
    if (to & ~*from & kBlink) sgr.add('5');
    if ((to & 7) != (*from & 7)) sgr.addColor('3', to & 7);
    if ((to >> 4 & 7) != (*from >> 4 & 7)) sgr.addColor('4', to >> 4 & 7);
    std::string incremental = std::move(sgr).done();
    if (incremental.size() <= best.size()) best = std::move(incremental);
  }
  return best;
}

}  // namespace board
