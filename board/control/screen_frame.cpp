/*
 * Carries a caller's screen to a watcher and draws it there. FrameOf copies the screen's cells and
 * FrameBytes puts them on the wire. At the other end ScreenFrameReader::feed collects bytes in
 * held_ and runs parse until no whole frame is left; frame then hands out the newest. DrawFrame
 * turns that into terminal output, sending only changed rows when it knows what was drawn before.
 */
#include "board/control/screen_frame.h"

#include <cstdio>

#include "board/host_console/encoding.h"
#include "pc/cp437.h"
#include "pc/utf8.h"

namespace board {

namespace {
constexpr size_t kMaxHeader = 40;
}  // namespace

ScreenFrame FrameOf(const pc::TextScreen& screen) {
  ScreenFrame frame;
  frame.cols = screen.cols();
  frame.rows = screen.rows();
  frame.cursor = screen.cursor();
  frame.cells.reserve(static_cast<size_t>(frame.cols * frame.rows));
  // The screen counts columns and rows from 1, the vector from 0. At 80 columns, row 2 column 1
  // lands at index 80.
  for (int row = 1; row <= frame.rows; ++row)
    for (int col = 1; col <= frame.cols; ++col) frame.cells.push_back(screen.cell(col, row));
  return frame;
}

std::string FrameBytes(const ScreenFrame& frame) {
  std::string out = "screen " + std::to_string(frame.cols) + " " + std::to_string(frame.rows) +
                    " " + std::to_string(frame.cursor.col) + " " +
                    std::to_string(frame.cursor.row) + "\n";
  for (const uint16_t cell : frame.cells) {
    // Character first, then colour, whatever the machine's byte order: 0x1F41 goes out as 0x41,
    // 0x1F. parse puts them together in the same order.
    out += static_cast<char>(cell & 0xFF);
    out += static_cast<char>(cell >> 8);
  }
  return out;
}

std::string EndedLine(std::string_view why) {
  return "ended " + std::string(why) + "\n";
}

bool ScreenFrameReader::feed(std::string_view bytes) {
  if (broken_) return false;
  held_.append(bytes);
  while (parse()) {
  }
  return !broken_;
}

bool ScreenFrameReader::parse() {
  if (ended_ || held_.empty()) return false;
  const size_t end = held_.find('\n');
  if (end == std::string::npos) {
    // Without this limit a stream with no line feed would grow held_ without end. The 200 bytes
    // above the frame header's limit leave room for the text of an "ended" line.
    if (held_.size() > kMaxHeader + 200) broken_ = true;
    return false;
  }
  const std::string header = held_.substr(0, end);
  if (header.rfind("ended ", 0) == 0) {
    ended_ = Ended{header.substr(6)};
    held_.clear();
    return false;
  }
  ScreenFrame frame;
  int used = 0;
  // %n is not counted in sscanf's result, hence 4. Comparing `used` with the header's length
  // refuses anything after the last number. The size limits hold the product below to 65025 cells,
  // so it cannot overflow.
  if (header.size() > kMaxHeader ||
      std::sscanf(header.c_str(), "screen %d %d %d %d%n", &frame.cols, &frame.rows,
                  &frame.cursor.col, &frame.cursor.row, &used) != 4 ||
      used != static_cast<int>(header.size()) || frame.cols < 1 || frame.rows < 1 ||
      frame.cols > kMaxFrameCols || frame.rows > kMaxFrameRows) {
    broken_ = true;
    return false;
  }
  const size_t cells = static_cast<size_t>(frame.cols * frame.rows);
  // The header stays in held_ and is parsed again at the next feed. For "screen 80 25 1 1" that is
  // 17 bytes with the line feed and 4000 of cells, so parse waits for 4017.
  if (held_.size() < end + 1 + 2 * cells) return false;
  frame.cells.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    const auto character = static_cast<uint8_t>(held_[end + 1 + 2 * i]);
    const auto colour = static_cast<uint8_t>(held_[end + 2 + 2 * i]);
    frame.cells[i] = static_cast<uint16_t>(character | colour << 8);
  }
  held_.erase(0, end + 1 + 2 * cells);
  frames_.push_back(std::move(frame));
  return true;
}

std::optional<ScreenFrame> ScreenFrameReader::frame() {
  if (frames_.empty()) return std::nullopt;
  // Only the newest counts: the ones before it are drawn over anyway.
  ScreenFrame last = std::move(frames_.back());
  frames_.clear();
  return last;
}

std::string DrawFrame(const ScreenFrame& frame, const ScreenFrame* previous, bool utf8) {
  // Rows can be compared only between frames of one size; another width would also put `previous`
  // rows at other offsets.
  const bool whole = !previous || previous->cols != frame.cols || previous->rows != frame.rows;
  std::string out = whole ? "\x1b[0m\x1b[2J" : "";
  // Kept across rows, including skipped ones: those send nothing, so the last colour sent still
  // holds.
  std::optional<uint8_t> colour;
  for (int row = 0; row < frame.rows; ++row) {
    const auto first = frame.cells.begin() + row * frame.cols;
    if (!whole && std::equal(first, first + frame.cols, previous->cells.begin() + row * frame.cols))
      continue;
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int col = 0; col < frame.cols; ++col) {
      // The last cell of the bottom row would scroll a terminal that wraps at once.
      if (row + 1 == frame.rows && col + 1 == frame.cols) break;
      const uint16_t cell = first[col];
      const auto attribute = static_cast<uint8_t>(cell >> 8);
      const auto character = static_cast<uint8_t>(cell & 0xFF);
      out += ColorBytes(colour, attribute);
      colour = attribute;
      if (ActsOnTerminal(character) && !utf8)
        out += ' ';
      else if (utf8)
        pc::AppendUtf8(character == 0 ? U' ' : pc::Cp437Glyph(character), out);
      else
        out += static_cast<char>(character);
    }
  }
  // The cursor is placed last because drawing the cells moves it.
  out += "\x1b[0m\x1b[" + std::to_string(frame.cursor.row) + ";" +
         std::to_string(frame.cursor.col) + "H";
  return out;
}

}  // namespace board
