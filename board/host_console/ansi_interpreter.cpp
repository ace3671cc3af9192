// The parser and the cursor of the interpreter; erasing and colours are in ansi_rendition.cpp.
#include "board/host_console/console.h"

#include <algorithm>
#include <cstring>

namespace board {

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr int kMaxParamValue = 9999;  // larger numbers clamp to this; no overflow
constexpr int kTabWidth = 8;

bool Same(pc::CursorPosition a, pc::CursorPosition b) {
  return a.col == b.col && a.row == b.row;
}
}  // namespace

AnsiInterpreter::AnsiInterpreter(pc::TextScreen& screen) : screen_(screen) {}

void AnsiInterpreter::reset() {
  parse_ = Parse::Ground;
  paramIndex_ = 0;
  ignoreSequence_ = false;
  rendition_ = 0x07;
  attribute_ = 0x07;
  reverse_ = false;
  wrapPending_ = false;
  saved_ = {1, 1};
  savedKnown_ = false;
  savedRendition_ = 0x07;
  savedReverse_ = false;
  savedAgreed_ = true;
  colourAgreed_ = true;
}

int AnsiInterpreter::cols() const {
  return std::max(1, screen_.cols());
}
int AnsiInterpreter::rows() const {
  return std::max(1, screen_.rows());
}

pc::CursorPosition AnsiInterpreter::cursor() const {
  const pc::CursorPosition at = screen_.cursor();
  return {std::clamp(at.col, 1, cols()), std::clamp(at.row, 1, rows())};
}

void AnsiInterpreter::takeStateOf(const AnsiInterpreter& other) {
  parse_ = other.parse_;
  std::copy(std::begin(other.params_), std::end(other.params_), std::begin(params_));
  paramIndex_ = other.paramIndex_;
  ignoreSequence_ = other.ignoreSequence_;
  rendition_ = other.rendition_;
  attribute_ = other.attribute_;
  reverse_ = other.reverse_;
  wrapPending_ = other.wrapPending_;
  wrapAt_ = other.wrapAt_;
  saved_ = other.saved_;
  savedKnown_ = other.savedKnown_;
  savedRendition_ = other.savedRendition_;
  savedReverse_ = other.savedReverse_;
  savedAgreed_ = other.savedAgreed_;
  colourAgreed_ = other.colourAgreed_;
  cellsKnown_ = other.cellsKnown_;
}

std::optional<uint8_t> AnsiInterpreter::knownColour() const {
  if (reverse_ || !colourAgreed_) return std::nullopt;
  return attribute_;
}

std::optional<pc::CursorPosition> AnsiInterpreter::savedCursor() const {
  if (!savedKnown_) return std::nullopt;
  return saved_;
}

// A wrap waits only while nobody has moved the cursor since.
bool AnsiInterpreter::wrapPending() const {
  return wrapPending_ && Same(cursor(), wrapAt_);
}

void AnsiInterpreter::feed(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) feed(byte);
}

void AnsiInterpreter::feed(uint8_t byte) {
  switch (parse_) {
    case Parse::Escape:
    case Parse::EscapeIntermediate:
      escape(byte);
      return;
    case Parse::Csi:
      csi(byte);
      return;
    case Parse::Ground:
      break;
  }
  if (byte == kEsc)
    parse_ = Parse::Escape;
  else if (ActsOn(byte))
    control(byte);
  else
    print(byte);
}

bool AnsiInterpreter::ActsOn(uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
      return true;
    default:
      return false;
  }
}

// After ESC: '[' opens a control sequence; any other sequence (ESC x, ESC ( B) is dropped whole.
// A control or a byte above 0x7E ends the sequence and then counts by itself.
void AnsiInterpreter::escape(uint8_t byte) {
  if (byte == kEsc) {
    parse_ = Parse::Escape;
  } else if (byte == '[' && parse_ == Parse::Escape) {
    parse_ = Parse::Csi;
    std::fill(std::begin(params_), std::end(params_), -1);
    paramIndex_ = 0;
    ignoreSequence_ = false;
  } else if (byte >= 0x20 && byte <= 0x2F) {
    parse_ = Parse::EscapeIntermediate;
  } else if (byte >= 0x30 && byte <= 0x7E) {
    parse_ = Parse::Ground;
  } else {
    parse_ = Parse::Ground;
    feed(byte);
  }
}

void AnsiInterpreter::csi(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (paramIndex_ < kMaxParams) {
      int& value = params_[paramIndex_];
      value = std::min(std::max(value, 0) * 10 + (byte - '0'), kMaxParamValue);
    }
  } else if (byte == ';') {
    if (paramIndex_ < kMaxParams) ++paramIndex_;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    ignoreSequence_ = true;  // intermediates, ':' and the private markers < = > ?
  } else if (byte >= 0x40 && byte <= 0x7E) {
    parse_ = Parse::Ground;
    if (!ignoreSequence_) dispatchCsi(byte);
  } else if (byte == kEsc) {
    parse_ = Parse::Escape;
  } else {
    parse_ = Parse::Ground;
    feed(byte);
  }
}

size_t AnsiInterpreter::paramCount() const {
  return std::min(paramIndex_ + 1, kMaxParams);
}

// A parameter left out or given as 0 takes the default.
int AnsiInterpreter::param(size_t index, int fallback) const {
  if (index >= paramCount() || params_[index] <= 0) return fallback;
  return params_[index];
}

void AnsiInterpreter::print(uint8_t character) {
  pc::CursorPosition at = cursor();
  if (wrapPending()) {
    at.col = 1;
    if (at.row < rows())
      ++at.row;
    else
      scrollUp();
  }
  wrapPending_ = false;
  screen_.setCell(at.col, at.row, static_cast<uint16_t>(attribute_ << 8 | character));
  if (at.col == cols()) {
    wrapPending_ = true;  // deferred: writing the last cell never scrolls
    wrapAt_ = at;
  } else {
    ++at.col;
  }
  screen_.setCursor(at.col, at.row);
}

void AnsiInterpreter::control(uint8_t byte) {
  const pc::CursorPosition at = cursor();
  switch (byte) {
    case 0x0D:
      moveTo(1, at.row);
      break;
    case 0x0A:
      lineFeed();
      break;
    case 0x08:
      moveTo(at.col - 1, at.row);
      break;
    case 0x09:
      moveTo(((at.col - 1) / kTabWidth + 1) * kTabWidth + 1, at.row);
      break;
    default:  // NUL and BEL do nothing on the screen
      break;
  }
}

void AnsiInterpreter::lineFeed() {
  pc::CursorPosition at = cursor();
  if (wrapPending()) {
    // A DOS screen has wrapped already after the last column: the feed goes on from column 1.
    at.col = 1;
    if (at.row == rows())
      scrollUp();
    else
      ++at.row;
  }
  if (at.row == rows()) scrollUp();
  moveTo(at.col, at.row + 1);
}

// One move of the video memory, as the BIOS scrolls: a screen file of line feeds costs one
// move per line, not a read and a write per cell.
void AnsiInterpreter::scrollUp() {
  const int width = cols();
  const int height = rows();
  const auto rowBytes = static_cast<size_t>(width) * 2;
  const size_t screenBytes = rowBytes * static_cast<size_t>(height);
  const auto cells = screen_.memory().span(pc::kVideoSegment, 0, screenBytes);
  if (screenBytes <= 0x10000 && cells.size() == screenBytes) {
    std::memmove(cells.data(), cells.data() + rowBytes, screenBytes - rowBytes);
  } else {
    for (int row = 1; row < height; ++row)
      for (int col = 1; col <= width; ++col) screen_.setCell(col, row, screen_.cell(col, row + 1));
  }
  for (int col = 1; col <= width; ++col) screen_.setCell(col, height, pc::kBlankCell);
}

void AnsiInterpreter::moveTo(int col, int row) {
  screen_.setCursor(std::clamp(col, 1, cols()), std::clamp(row, 1, rows()));
  wrapPending_ = false;
}

void AnsiInterpreter::dispatchCsi(uint8_t final) {
  const pc::CursorPosition at = cursor();
  switch (final) {
    case 'H':
    case 'f':
      moveTo(param(1, 1), param(0, 1));
      break;
    case 'A':
      moveTo(at.col, at.row - param(0, 1));
      break;
    case 'B':
      moveTo(at.col, at.row + param(0, 1));
      break;
    case 'C':
      moveTo(at.col + param(0, 1), at.row);
      break;
    case 'D':
      moveTo(at.col - param(0, 1), at.row);
      break;
    case 's':
      saved_ = at;
      savedKnown_ = !wrapPending();  // terminals differ in where a waiting wrap stands
      savedRendition_ = rendition_;
      savedReverse_ = reverse_;
      savedAgreed_ = colourAgreed_;
      break;
    case 'u':
      moveTo(saved_.col, saved_.row);
      if (!savedAgreed_ || savedRendition_ != rendition_ || savedReverse_ != reverse_)
        colourAgreed_ = false;
      break;
    case 'J':
      eraseDisplay(param(0, 0));
      break;
    case 'K':
      eraseLine(param(0, 0));
      break;
    case 'm':
      selectGraphics();
      break;
    default:  // modes, reports and the rest: read and ignored
      break;
  }
}

}  // namespace board
