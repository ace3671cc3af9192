#include "board/host_console/console.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "board/host_console/cell_painter.h"
#include "board/host_console/encoding.h"

namespace board {

Console::Record::Record(const pc::TextScreen& like) {
  screen.setMode(like.cols(), like.rows());
}

void Console::Record::copy(const AnsiInterpreter& other) {
  const pc::TextScreen& from = other.screen();
  if (screen.cols() != from.cols() || screen.rows() != from.rows())
    screen.setMode(from.cols(), from.rows());
  // The cells in one copy of the page, a byte that a terminal acts on made the stand-in. A row
  // that is the same already is left alone: a dry run changes a few rows of the copy.
  const size_t rowLength = static_cast<size_t>(from.cols()) * 2;
  const size_t length = rowLength * static_cast<size_t>(from.rows());
  const std::span<const uint8_t> cells = from.memory().span(pc::kVideoSegment, 0, length);
  const std::span<uint8_t> into = memory.span(pc::kVideoSegment, 0, length);
  const size_t end = std::min(cells.size(), into.size());
  for (size_t row = 0; rowLength > 0 && row + rowLength <= end; row += rowLength) {
    if (std::memcmp(into.data() + row, cells.data() + row, rowLength) == 0) continue;
    for (size_t i = row; i < row + rowLength; i += 2) {
      into[i] = ActsOnTerminal(cells[i]) ? kStandIn : cells[i];
      into[i + 1] = cells[i + 1];
    }
  }
  const pc::CursorPosition at = other.cursor();
  screen.setCursor(at.col, at.row);
  ansi.takeStateOf(other);
}

Console::Console(pc::TextScreen& screen, LineSink& line)
    : screen_(screen), line_(line), interpreter_(screen) {
  streamCursor_ = interpreter_.cursor();
  wantedCursor_ = streamCursor_;
  ownRecord();
}

Console::Record* Console::ownRecord() const {
  if (line_.terminal()) return nullptr;
  if (!ownRecord_) {
    ownRecord_ = std::make_unique<Record>(screen_);
    ownRecord_->copy(interpreter_);
  }
  return ownRecord_.get();
}

void Console::gotoXY(int col, int row) {
  lookAtTheLine();
  settle();
  wantedCursor_ = {std::clamp(col, 1, std::max(1, screen_.cols())),
                   std::clamp(row, 1, std::max(1, screen_.rows()))};
  cursorPending_ = true;
  wrapWanted_ = false;
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
}

void Console::setColor(uint8_t attribute) {
  lookAtTheLine();
  wantedColor_ = attribute;
}

void Console::putChar(uint8_t character) {
  lookAtTheLine();
  if (hold(character)) return;
  paintHeld();
  streamChar(character);
}

void Console::streamChar(uint8_t character) {
  if (blankRun_.active) {
    const BlankRun& run = blankRun_;
    if (character == ' ' && LooksSame(static_cast<uint16_t>(wantedColor_ << 8 | ' '),
                                      static_cast<uint16_t>(run.attribute << 8 | ' '))) {
      extendBlankRun({run.start.col + static_cast<int>(run.before.size()), run.start.row});
      return;
    }
    settle();
  }
  if (character == ' ' && ErasesIn(wantedColor_, line_.erasesInColour())) {
    if (const auto at = plainWritePosition()) {
      blankRun_ = {true, *at, wantedColor_, {}, {}};
      extendBlankRun(*at);
      return;
    }
  }
  if (!skipIfShown(character)) writeChar(character);
}

bool Console::hold(uint8_t character) {
  if (!record().cellsKnown() || blankRun_.active || dryBytes_) return false;
  const auto at = plainWritePosition();
  if (!at) return false;
  const auto cells = static_cast<size_t>(screen_.cols()) * static_cast<size_t>(screen_.rows());
  if (heldAt_.size() != cells) {
    if (!held_.empty()) return false;
    heldAt_.assign(cells, false);
  }
  const auto index = static_cast<size_t>((at->row - 1) * screen_.cols() + at->col - 1);
  if (!heldAt_[index]) {
    heldAt_[index] = true;
    held_.push_back({*at});
  }
  screen_.setCell(at->col, at->row, static_cast<uint16_t>(wantedColor_ << 8 | character));
  cursorPending_ = true;
  wrapWanted_ = at->col >= screen_.cols();
  wantedCursor_ = {wrapWanted_ ? at->col : at->col + 1, at->row};
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
  return true;
}

std::vector<std::vector<Console::HeldSpan>> Console::heldOrders() const {
  std::vector<HeldSpan> spans;
  for (const HeldCell& cell : held_) {
    if (!spans.empty() && spans.back().row == cell.at.row &&
        spans.back().lastCol + 1 == cell.at.col)
      spans.back().lastCol = cell.at.col;
    else
      spans.push_back({cell.at.row, cell.at.col, cell.at.col});
  }
  // Blocks: spans on rows one below the other, as a block's rows are put.
  std::vector<std::vector<HeldSpan>> blocks;
  for (const HeldSpan& span : spans) {
    if (blocks.empty() || blocks.back().back().row + 1 != span.row) blocks.emplace_back();
    blocks.back().push_back(span);
  }
  constexpr size_t kMaxBlocks = 3;  // 6 orders of blocks, each block down or up: 48 tries
  // Each try replays every cell: a step of more cells (a screen drawn cell by cell) goes as put.
  constexpr size_t kMaxCellsTried = 1024;
  if (blocks.size() > kMaxBlocks || held_.size() > kMaxCellsTried) return {spans};
  std::vector<std::vector<HeldSpan>> orders;
  std::vector<size_t> blockOrder(blocks.size());
  for (size_t i = 0; i < blockOrder.size(); ++i) blockOrder[i] = i;
  do {
    for (size_t upwards = 0; upwards < (size_t{1} << blocks.size()); ++upwards) {
      // A block of one row reads the same upwards: that order is tried once.
      bool repeats = false;
      for (size_t b = 0; b < blocks.size(); ++b)
        repeats |= (upwards & size_t{1} << b) && blocks[b].size() == 1;
      if (repeats) continue;
      std::vector<HeldSpan>& order = orders.emplace_back();
      for (const size_t b : blockOrder) {
        if (upwards & size_t{1} << b)
          order.insert(order.end(), blocks[b].rbegin(), blocks[b].rend());
        else
          order.insert(order.end(), blocks[b].begin(), blocks[b].end());
      }
    }
  } while (std::next_permutation(blockOrder.begin(), blockOrder.end()));
  return orders;
}

void Console::paintHeld() {
  if (held_.empty() || dryBytes_) return;
  const std::vector<std::vector<HeldSpan>> orders = heldOrders();
  size_t best = 0;
  if (orders.size() > 1) {
    size_t fewest = replayHeld(orders[0], true);
    for (size_t i = 1; i < orders.size(); ++i) {
      const size_t bytes = replayHeld(orders[i], true);
      if (bytes < fewest) {
        fewest = bytes;
        best = i;
      }
    }
  }
  replayHeld(orders[best], false);
  for (const HeldCell& cell : held_)
    heldAt_[static_cast<size_t>((cell.at.row - 1) * screen_.cols() + cell.at.col - 1)] = false;
  held_.clear();
}

struct Console::StreamState {
  AnsiInterpreter interpreter;
  pc::CursorPosition biosCursor;
  uint8_t wantedColor;
  pc::CursorPosition wantedCursor;
  bool cursorPending, streamCursorKnown;
  pc::CursorPosition streamCursor;
  bool streamColorKnown;
  uint8_t streamColor;
  bool wrapWanted;
  BlankRun blankRun;
};

Console::StreamState Console::streamState() const {
  return {interpreter_,   screen_.cursor(),   wantedColor_,  wantedCursor_,
          cursorPending_, streamCursorKnown_, streamCursor_, streamColorKnown_,
          streamColor_,   wrapWanted_,        blankRun_};
}

void Console::restoreStreamState(const StreamState& state) {
  interpreter_.takeStateOf(state.interpreter);
  screen_.setCursor(state.biosCursor.col, state.biosCursor.row);
  wantedColor_ = state.wantedColor;
  wantedCursor_ = state.wantedCursor;
  cursorPending_ = state.cursorPending;
  streamCursorKnown_ = state.streamCursorKnown;
  streamCursor_ = state.streamCursor;
  streamColorKnown_ = state.streamColorKnown;
  streamColor_ = state.streamColor;
  wrapWanted_ = state.wrapWanted;
  blankRun_ = state.blankRun;
}

size_t Console::replayHeld(const std::vector<HeldSpan>& order, bool dry) {
  const StreamState before = streamState();
  if (dry) startDryRun();
  for (const HeldSpan& span : order) {
    settle();
    wantedCursor_ = {span.firstCol, span.row};
    cursorPending_ = true;
    wrapWanted_ = false;
    screen_.setCursor(span.firstCol, span.row);
    for (int col = span.firstCol; col <= span.lastCol; ++col) {
      const uint16_t cell = screen_.cell(col, span.row);
      wantedColor_ = static_cast<uint8_t>(cell >> 8);
      streamChar(static_cast<uint8_t>(cell & 0xFF));
    }
  }
  settle();
  const bool movePending = cursorPending_ || wrapWanted_;
  wantedColor_ = before.wantedColor;
  wantedCursor_ = before.wantedCursor;
  cursorPending_ = before.cursorPending;
  wrapWanted_ = before.wrapWanted;
  // Where the last cell painted leaves the cursor as the host wants it, nothing is pending.
  const pc::CursorPosition at = interpreter_.cursor();
  if (!movePending && at.col == wantedCursor_.col && at.row == wantedCursor_.row &&
      wrapWanted_ == interpreter_.wrapPending()) {
    cursorPending_ = false;
    wrapWanted_ = false;
  }
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
  if (!dry) return 0;
  syncCursor(Next::Flush);  // the move to where the host's cursor stands counts too
  const size_t bytes = *dryBytes_;
  dryBytes_.reset();
  restoreStreamState(before);
  return bytes;
}

void Console::send(std::span<const uint8_t> bytes) {
  if (dryBytes_) {
    *dryBytes_ += bytes.size();
    dryRecord_->ansi.feed(bytes);
    return;
  }
  if (Record* own = ownRecord()) {
    if (own->screen.cols() != screen_.cols() || own->screen.rows() != screen_.rows())
      own->copy(interpreter_);  // a new mode: the terminal is taken to show the local screen
    own->ansi.feed(bytes);
  }
  line_.send(bytes);
}

const AnsiInterpreter& Console::record() const {
  if (dryBytes_) return dryRecord_->ansi;
  if (const AnsiInterpreter* shown = line_.terminal()) return *shown;
  return ownRecord()->ansi;
}

void Console::startDryRun() {
  if (!dryRecord_) dryRecord_ = std::make_unique<Record>(screen_);
  dryRecord_->copy(record());
  dryBytes_ = 0;
}

std::optional<uint16_t> Console::recordCell(int col, int row) const {
  const pc::TextScreen& shown = record().screen();
  if (shown.cols() != screen_.cols() || shown.rows() != screen_.rows()) return std::nullopt;
  return shown.cell(col, row);
}

std::optional<uint16_t> Console::shownCell(int col, int row) const {
  const std::optional<uint16_t> cell = recordCell(col, row);
  if (!cell || !LooksSame(*cell, screen_.cell(col, row))) return std::nullopt;
  return cell;
}

std::optional<pc::CursorPosition> Console::plainWritePosition() const {
  if (interpreter_.inSequence()) return std::nullopt;
  if (wrapWanted_) {
    if (wantedCursor_.row >= screen_.rows()) return std::nullopt;  // the wrap scrolls
    return pc::CursorPosition{1, wantedCursor_.row + 1};
  }
  if (cursorPending_) return wantedCursor_;
  if (interpreter_.wrapPending()) return std::nullopt;
  return interpreter_.cursor();
}

bool Console::skipIfShown(uint8_t character) {
  if (!record().cellsKnown() || ActsOnTerminal(character)) return false;
  const auto at = plainWritePosition();
  const auto wanted = static_cast<uint16_t>(wantedColor_ << 8 | character);
  const std::optional<uint16_t> shown = at ? shownCell(at->col, at->row) : std::nullopt;
  if (!shown || !LooksSame(*shown, wanted)) return false;
  screen_.setCell(at->col, at->row, wanted);  // the host's own cell, which the caller sees
  cursorPending_ = true;
  wrapWanted_ = at->col >= screen_.cols();
  wantedCursor_ = {wrapWanted_ ? at->col : at->col + 1, at->row};
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
  return true;
}

void Console::extendBlankRun(pc::CursorPosition at) {
  blankRun_.before.push_back(screen_.cell(at.col, at.row));
  blankRun_.colours.push_back(wantedColor_);
  screen_.setCell(at.col, at.row, static_cast<uint16_t>(wantedColor_ << 8 | ' '));
  if (at.col >= screen_.cols()) {
    settle();
    return;
  }
  screen_.setCursor(at.col + 1, at.row);
}

// ESC [ K costs three bytes; the blanks from the first changed one to the last cost one each.
// It serves where the cells after the run to the row's end already show the same blank.
bool Console::eraseBlankRun() {
  const BlankRun& run = blankRun_;
  const auto blank = static_cast<uint16_t>(run.attribute << 8 | ' ');
  const int end = run.start.col + static_cast<int>(run.before.size());  // the column after it
  for (int col = end; col <= screen_.cols(); ++col)
    if (const auto shown = shownCell(col, run.start.row); !shown || !LooksSame(*shown, blank))
      return false;
  size_t first = run.before.size(), last = 0;
  for (size_t i = 0; i < run.before.size(); ++i) {
    const int col = run.start.col + static_cast<int>(i);
    const std::optional<uint16_t> shown = recordCell(col, run.start.row);
    if (record().cellsKnown() && LooksSame(run.before[i], blank) && shown &&
        LooksSame(*shown, blank))
      continue;
    first = std::min(first, i);
    last = i;
  }
  if (first == run.before.size() || static_cast<int>(last - first + 1) < kMinErased) return false;
  const pc::CursorPosition start = run.start;
  blankRun_.active = false;
  wantedCursor_ = {start.col + static_cast<int>(first), start.row};
  cursorPending_ = true;
  wrapWanted_ = false;
  syncCursor(Next::Char);
  syncColor();
  emit(std::string_view("\x1b[K"));  // erases in the colour in effect, the blanks' own
  cursorPending_ = true;
  wrapWanted_ = end > screen_.cols();
  wantedCursor_ = {std::min(end, screen_.cols()), start.row};
  screen_.setCursor(wantedCursor_.col, wantedCursor_.row);
  return true;
}

void Console::settle() {
  if (!blankRun_.active) return;
  const uint8_t color = wantedColor_;
  wantedColor_ = blankRun_.attribute;
  if (eraseBlankRun()) {
    wantedColor_ = color;
    return;
  }
  wantedColor_ = color;
  BlankRun run = std::move(blankRun_);
  blankRun_ = {};
  for (size_t i = 0; i < run.before.size(); ++i)
    screen_.setCell(run.start.col + static_cast<int>(i), run.start.row, run.before[i]);
  screen_.setCursor(run.start.col, run.start.row);
  wantedColor_ = run.attribute;
  for (size_t i = 0; i < run.before.size(); ++i)
    if (!skipIfShown(' ')) writeChar(' ');
  wantedColor_ = color;
}

void Console::writeChar(uint8_t character) {
  syncCursor(Next::Char);
  syncColor();
  if (!ActsOnTerminal(character)) {
    emit(std::span<const uint8_t>(&character, 1));
    return;
  }
  // The glyph on the local screen, a space on the line: both cursors advance by one cell. Within
  // a sequence that text left open, the caller's terminal takes the space as part of it, and so
  // does the local screen.
  if (interpreter_.inSequence()) {
    emit(std::span<const uint8_t>(&kStandIn, 1));
    return;
  }
  send(std::span<const uint8_t>(&kStandIn, 1));
  interpreter_.putGlyph(character);
  learnStreamState();
}

void Console::print(std::string_view text) {
  if (text.empty()) return;
  lookAtTheLine();
  paintHeld();
  settle();
  syncCursor(Next::Text);
  syncColor();
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
    bytes += text[i];
  }
  const uint8_t before = interpreter_.attribute();
  const bool reversedBefore = interpreter_.reversed();
  emitText(bytes);
  adoptColorIfChanged(before, reversedBefore);
}

// Where an ESC [ u in the text leaves terminals in two colours and more text follows, the colour
// of the local screen is set again at once, so that what follows shows alike everywhere.
void Console::emitText(std::string_view bytes) {
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool agreed = interpreter_.knownColour() || interpreter_.reversed();
    interpreter_.feed(static_cast<uint8_t>(bytes[i]));
    if (!agreed || interpreter_.knownColour() || interpreter_.reversed() || i + 1 == bytes.size())
      continue;
    send({reinterpret_cast<const uint8_t*>(bytes.data()) + start, i + 1 - start});
    start = i + 1;
    emit(ColorBytes(std::nullopt, interpreter_.attribute()));
  }
  if (start < bytes.size())
    send({reinterpret_cast<const uint8_t*>(bytes.data()) + start, bytes.size() - start});
  learnStreamState();
}

void Console::clearScreen() {
  lookAtTheLine();
  // Cells held go nowhere: the clear erases them on both screens.
  for (const HeldCell& cell : held_)
    heldAt_[static_cast<size_t>((cell.at.row - 1) * screen_.cols() + cell.at.col - 1)] = false;
  held_.clear();
  settle();
  dropPendingMove();  // the clear homes the cursor
  wrapWanted_ = false;
  syncColor();  // the screen is cleared in the colour set
  emit(std::string_view("\x1b[2J\x1b[H"));
}

void Console::sendRaw(std::span<const uint8_t> bytes) {
  lookAtTheLine();
  paintHeld();
  settle();
  syncCursor(Next::Text);
  const uint8_t before = interpreter_.attribute();
  const bool reversedBefore = interpreter_.reversed();
  emit(bytes);
  adoptColorIfChanged(before, reversedBefore);
}

void Console::flush() {
  lookAtTheLine();
  paintHeld();
  settle();
  syncCursor(Next::Flush);
  line_.stepEnds();
}

void Console::setIceColours(bool on) {
  if (on == iceColours_) return;
  iceColours_ = on;
  constexpr std::string_view kOn = "\x1b[?33h", kOff = "\x1b[?33l";
  const std::string_view bytes = on ? kOn : kOff;
  // The local screen has no such mode: it always shows the bright background.
  line_.sendMode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<pc::CursorPosition> Console::knownCursor() const {
  if (!streamCursorKnown_) return std::nullopt;
  const AnsiInterpreter& shown = record();
  const pc::CursorPosition at = shown.cursor();
  if (shown.wrapPending() || at.col != streamCursor_.col || at.row != streamCursor_.row)
    return std::nullopt;
  return streamCursor_;
}

std::optional<uint8_t> Console::knownColour() const {
  if (!streamColorKnown_) return std::nullopt;
  if (record().knownColour() != std::optional(streamColor_)) return std::nullopt;
  return streamColor_;
}

void Console::lookAtTheLine() {
  // The line laid something over the caller's terminal (a notice, the cells that take it off):
  // the next flush puts its cursor back where the stream has it.
  if (cursorPending_ || !streamCursorKnown_ || knownCursor()) return;
  wantedCursor_ = interpreter_.cursor();
  cursorPending_ = true;
}

void Console::emit(std::span<const uint8_t> bytes) {
  if (!bytes.empty()) send(bytes);
  interpreter_.feed(bytes);
  learnStreamState();
}

void Console::emit(std::string_view bytes) {
  emit(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The move's bytes start where the stream left the cursor, so the BIOS cursor goes back there.
void Console::syncCursor(Next next) {
  if (wrapWanted_ && next != Next::Flush) {
    wrapWanted_ = false;
    const pc::CursorPosition last = wantedCursor_;
    if (next == Next::Text) {
      // Text may act on the waiting wrap itself (ESC [ s, ESC [ K): the last cell is written
      // again, so that the terminal waits to wrap as the stream had it.
      cursorPending_ = true;
      syncCursor(Next::Flush);
      const uint16_t cell = screen_.cell(last.col, last.row);
      const auto from = knownColour();
      emit(ColorBytes(from, static_cast<uint8_t>(cell >> 8)) + static_cast<char>(cell & 0xFF));
      return;
    }
    if (last.row < screen_.rows()) {
      wantedCursor_ = {1, last.row + 1};
      cursorPending_ = true;
    } else {
      // At the bottom the wrap scrolls: CR LF does the same on every terminal.
      dropPendingMove();
      const auto from = knownCursor();
      emit(CursorMoveBytes(from, {1, last.row}, interpreter_.savedCursor()) + "\n");
      return;
    }
  }
  if (!cursorPending_) return;
  const std::optional<std::string> rewrite = rewriteInsteadOfMove();
  dropPendingMove();
  if (rewrite) {
    emit(*rewrite);
    return;
  }
  const auto from = knownCursor();
  std::string move = CursorMoveBytes(from, wantedCursor_, interpreter_.savedCursor());
  const std::optional<uint8_t> colour = knownColour();
  if (move.starts_with("\x1b[u") && colour && !interpreter_.restoreKeepsColour()) {
    // The restore costs the colour: a reset before the next character.
    const std::string other = CursorMoveBytes(from, wantedCursor_);
    if (other.size() + ColorBytes(colour, wantedColor_).size() <=
        move.size() + ColorBytes(std::nullopt, wantedColor_).size())
      move = other;
  }
  emit(move);
}

std::optional<std::string> Console::rewriteInsteadOfMove() const {
  const std::optional<pc::CursorPosition> from = knownCursor();
  if (!from || interpreter_.inSequence() || from->row != wantedCursor_.row) return std::nullopt;
  for (int col = from->col; col < std::min(wantedCursor_.col, from->col + kMaxRewrite); ++col)
    if (!shownCell(col, from->row)) return std::nullopt;
  return RewriteInsteadOfMove(record().screen(), *from, wantedCursor_, knownColour(), wantedColor_,
                              interpreter_.savedCursor());
}

void Console::dropPendingMove() {
  cursorPending_ = false;
  screen_.setCursor(streamCursor_.col, streamCursor_.row);
}

void Console::syncColor() {
  const auto from = knownColour();
  const std::string bytes = ColorBytes(from, wantedColor_);
  if (!bytes.empty()) emit(bytes);
}

void Console::learnStreamState() {
  streamCursor_ = interpreter_.cursor();
  streamCursorKnown_ = !interpreter_.wrapPending();
  streamColor_ = interpreter_.attribute();
  // Under SGR 7, or after a restore that terminals read differently, only a reset is safe.
  streamColorKnown_ = interpreter_.knownColour().has_value();
}

void Console::adoptColorIfChanged(uint8_t before, bool reversedBefore) {
  if (interpreter_.attribute() != before || interpreter_.reversed() != reversedBefore)
    wantedColor_ = interpreter_.attribute();
}

}  // namespace board
