// The host's console: one ANSI byte stream for the caller's line and, through an
// ANSI.SYS-compatible interpreter, for the local screen. The encoder sends as few bytes as give
// the same screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/bios.h"
#include "pc/memory.h"

namespace board {

class AnsiInterpreter;

// Where the bytes for the caller's line go.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void send(std::span<const uint8_t> bytes) = 0;
  // A terminal mode that no redraw of the screen sets again (the iCE switch): it goes out even
  // in a step that a catch-up replaces.
  virtual void sendMode(std::span<const uint8_t> bytes) { send(bytes); }
  // The host is about to wait for a key: what was sent since the last wait is one step.
  virtual void stepEnds() {}
  // The line's record of what the caller's terminal shows (a notice laid over the screen is in
  // it); null where the line keeps none: the console keeps one of the bytes it sends.
  virtual const AnsiInterpreter* terminal() const { return nullptr; }
  // ESC [ K on the caller's terminal erases in the background in effect, not only in black.
  virtual bool erasesInColour() const { return false; }
};

// A line to no one: for a board that only the local screen shows (the local console, pictures).
class NoLine : public LineSink {
 public:
  void send(std::span<const uint8_t>) override {}
};

// A terminal on the PC's text screen: CP437 cells, the BIOS cursor of the active page.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(pc::TextScreen& screen);

  void feed(std::span<const uint8_t> bytes);
  void feed(uint8_t byte);
  // Light grey on black, nothing saved, no sequence half read, no wrap pending.
  void reset();
  // Writes the glyph of any byte, controls included, as a printable byte is written.
  void putGlyph(uint8_t character) { print(character); }
  // The controls it acts on (NUL, BEL, BS, TAB, LF, CR); every other byte but ESC is a glyph.
  static bool ActsOn(uint8_t byte);

  uint8_t attribute() const { return attribute_; }
  // An escape sequence has begun and not ended: the next bytes belong to it.
  bool inSequence() const { return parse_ != Parse::Ground; }
  // SGR 7 is on: the attribute shows foreground and background swapped.
  bool reversed() const { return reverse_; }
  // The colour every terminal shows after these bytes: not under SGR 7 (a change would land on
  // the other half), and not after an ESC [ u that found another colour than the one saved, until
  // an SGR resets: ANSI.SYS keeps the colour in force, xterm, tmux and xterm.js take the saved one.
  std::optional<uint8_t> knownColour() const;
  // The colour saved with the cursor, as terminals that restore it take it; nullopt: unknown.
  std::optional<uint8_t> savedColour() const {
    if (!savedAgreed_ || savedReverse_) return std::nullopt;
    return savedRendition_;
  }
  // ESC [ u now would leave the colour as every terminal agrees it is.
  bool restoreKeepsColour() const {
    return savedAgreed_ && savedRendition_ == rendition_ && savedReverse_ == reverse_;
  }
  // The cursor stands past the last column: the next character goes to the next row first.
  bool wrapPending() const;
  // The BIOS cursor of the active page, kept inside the screen.
  pc::CursorPosition cursor() const;
  // Where ESC [ u goes: known once ESC [ s saved a cursor that was not waiting to wrap.
  std::optional<pc::CursorPosition> savedCursor() const;
  pc::TextScreen& screen() { return screen_; }
  const pc::TextScreen& screen() const { return screen_; }
  // Every cell is as these bytes drew it: not before the first clear of the whole screen, since
  // a terminal may show anything before it.
  bool cellsKnown() const { return cellsKnown_; }
  // The cells are made known another way (drawn whole).
  void knowCells() { cellsKnown_ = true; }
  // Takes every setting of `other` (an earlier copy of this one): colours, saved cursor, wrap,
  // a sequence half read, whether the cells are known. The screen and its cursor are not
  // touched.
  void takeStateOf(const AnsiInterpreter& other);

 private:
  void print(uint8_t character);
  void control(uint8_t byte);
  void escape(uint8_t byte);
  void csi(uint8_t byte);
  void dispatchCsi(uint8_t final);
  void selectGraphics();
  void eraseDisplay(int mode);
  void eraseLine(int mode);
  void erase(int fromIndex, int toIndex);
  void lineFeed();
  void scrollUp();
  void moveTo(int col, int row);
  int param(size_t index, int fallback) const;
  size_t paramCount() const;
  int cols() const;
  int rows() const;

  pc::TextScreen& screen_;
  enum class Parse { Ground, Escape, EscapeIntermediate, Csi } parse_ = Parse::Ground;
  static constexpr size_t kMaxParams = 16;
  int params_[kMaxParams] = {};  // -1: left out
  size_t paramIndex_ = 0;        // the field being read; kMaxParams and above are dropped
  bool ignoreSequence_ = false;  // a private marker or an intermediate byte: not ours
  uint8_t rendition_ = 0x07;     // the colours as set, before reverse
  uint8_t attribute_ = 0x07;     // the colours as shown
  bool reverse_ = false;
  bool wrapPending_ = false;
  pc::CursorPosition wrapAt_ = {1, 1};
  pc::CursorPosition saved_ = {1, 1};
  bool savedKnown_ = false;
  uint8_t savedRendition_ = 0x07;  // the colours ESC [ s saved, as terminals that restore them do
  bool savedReverse_ = false;
  bool savedAgreed_ = true;
  bool colourAgreed_ = true;  // no restore since the last reset left terminals in two colours
  bool cellsKnown_ = false;
};

class Console {
 public:
  Console(pc::TextScreen& screen, LineSink& line);

  // The BIOS cursor moves at once; its bytes wait until something is written or flushed.
  void gotoXY(int col, int row);
  // The colour of the following output; sent with the next character.
  void setColor(uint8_t attribute);
  // A byte that a terminal would act on (ESC, CR, BEL...) shows its glyph on the local screen
  // and goes to the line as a space. The local screen shows the cell at once; its bytes wait
  // until the host waits for a key or sends text, and the cells of a step go in the order of
  // rows that costs the fewest bytes.
  void putChar(uint8_t character);
  // Text as it stands, ANSI sequences included; "\n" goes out as CR LF.
  void print(std::string_view text);
  // ESC [ 2 J and ESC [ H, in the colour set; a pending move is dropped.
  void clearScreen();
  // Bytes to the line and the local screen exactly as given (a screen file, say), after the
  // pending move.
  void sendRaw(std::span<const uint8_t> bytes);
  // Sends a pending cursor move, and tells the line that a step ends: done before the host
  // waits for a key.
  void flush();
  // The screen's blink bit as a bright background (iCE colours) on terminals that take the
  // switch (ESC [ ? 33 h); the others go on blinking. Sent only when it changes.
  void setIceColours(bool on);

  uint8_t color() const { return wantedColor_; }
  AnsiInterpreter& interpreter() { return interpreter_; }

 private:
  // Blanks put in a row, held back until it is known whether they reach the row's end (or cells
  // that show the same blank up to it), where ESC [ K erases them at once. The local screen shows
  // them already; `before` keeps the cells they replaced.
  struct BlankRun {
    bool active = false;
    pc::CursorPosition start = {1, 1};
    uint8_t attribute = 0x07;  // the first blank's: ESC [ K erases in it
    std::vector<uint16_t> before;
    std::vector<uint8_t> colours;  // each blank's own, of one background
  };

  // A cell put that the caller's terminal does not show yet (the record has what it shows); the
  // local screen shows it already.
  // Cells are held until the host waits for a key or sends anything else, and then painted in
  // the order of rows that costs the fewest bytes.
  struct HeldCell {
    pc::CursorPosition at = {1, 1};
  };
  // A run of held cells on one row, as put.
  struct HeldSpan {
    int row = 1;
    int firstCol = 1;
    int lastCol = 1;
  };
  // Holds a plain cell put; false where the cell goes out at once.
  bool hold(uint8_t character);
  // Paints the held cells, in the cheapest of a few orders of their rows.
  void paintHeld();
  // The spans of held cells in `order`, as the module would have put them, from a terminal
  // that shows the cells before; the cursor and colour wanted are put back after. With `dry`,
  // nothing reaches the line and the bytes are only counted; the console is left as before.
  size_t replayHeld(const std::vector<HeldSpan>& order, bool dry);
  // The order in which spans are tried: as put, each block of rows reversed, blocks swapped.
  std::vector<std::vector<HeldSpan>> heldOrders() const;
  // Everything the stream goes by, for a dry run.
  struct StreamState;
  StreamState streamState() const;
  void restoreStreamState(const StreamState& state);
  // The cell put, as the stream sends it: blank runs, cells already shown, the rest written.
  void streamChar(uint8_t character);
  // To the line, or counted in a dry run.
  void send(std::span<const uint8_t> bytes);

  // What the caller's terminal shows: the line's record, or the console's own where the line
  // keeps none; in a dry run, a copy of it that the counted bytes change.
  const AnsiInterpreter& record() const;
  // A copy of the record to run the stream against without sending.
  void startDryRun();
  // The cell the caller's terminal shows; nullopt where the record has another size.
  std::optional<uint16_t> recordCell(int col, int row) const;
  // The same, where the local screen shows it too: the stream's bytes draw both screens, so a
  // cell may go unwritten, be written again or be erased only there.
  std::optional<uint16_t> shownCell(int col, int row) const;
  // The terminal's cursor and colour: where the stream left them, as far as the record agrees
  // (a notice laid over the screen moves them); nullopt: unknown.
  std::optional<pc::CursorPosition> knownCursor() const;
  std::optional<uint8_t> knownColour() const;
  // Where the line's record has the cursor elsewhere, the next flush puts it back.
  void lookAtTheLine();
  // Where a character put now lands, when that is a plain cell: no sequence open, no wrap.
  std::optional<pc::CursorPosition> plainWritePosition() const;
  // A cell that already shows what is put costs no bytes: the cursor moves on as a pending move.
  bool skipIfShown(uint8_t character);
  void extendBlankRun(pc::CursorPosition at);
  bool eraseBlankRun();
  // Sends the held-back blanks cell by cell; done before anything else reaches the line.
  void settle();
  void writeChar(uint8_t character);
  void emit(std::span<const uint8_t> bytes);
  void emit(std::string_view bytes);
  // Text from the host: to the line and the local screen as `emit`, the colour set again after a
  // cursor restore that terminals read in two ways.
  void emitText(std::string_view bytes);
  // What follows the move: nothing yet, a character, or text and raw bytes.
  enum class Next { Flush, Char, Text };
  void syncCursor(Next next);
  // Writing the cells between the terminal's cursor and the target again, where that is
  // shorter than the move and the colour change it needs.
  std::optional<std::string> rewriteInsteadOfMove() const;
  void dropPendingMove();
  void syncColor();
  void learnStreamState();
  // Text and raw bytes may set colours of their own: what they leave becomes the colour.
  void adoptColorIfChanged(uint8_t before, bool reversedBefore);

  pc::TextScreen& screen_;
  LineSink& line_;
  AnsiInterpreter interpreter_;
  uint8_t wantedColor_ = 0x07;
  pc::CursorPosition wantedCursor_ = {1, 1};
  bool cursorPending_ = false;
  // Where the stream has left the cursor (the BIOS cursor runs ahead while a move waits), and
  // whether the caller's terminal is known to stand there: not after a wrap at the last column.
  bool streamCursorKnown_ = false;
  pc::CursorPosition streamCursor_ = {1, 1};
  bool streamColorKnown_ = false;
  uint8_t streamColor_ = 0x07;
  // The wanted cursor stands in the last column, waiting to wrap as after a write there: the
  // next character goes to the start of the next row.
  bool wrapWanted_ = false;
  bool iceColours_ = false;  // the switch sent last; terminals start without it
  BlankRun blankRun_;
  std::vector<HeldCell> held_;      // in the order put
  std::vector<bool> heldAt_;        // per cell of the screen: whether it is in held_
  std::optional<size_t> dryBytes_;  // counting instead of sending
  // The record of the caller's terminal for a line that keeps none, and the copy a dry run
  // changes.
  struct Record {
    explicit Record(const pc::TextScreen& like);
    // Becomes `other`: size, cells, cursor and settings.
    void copy(const AnsiInterpreter& other);
    pc::Memory memory;
    pc::TextScreen screen{memory};
    AnsiInterpreter ansi{screen};
  };
  // Made at the start where the line keeps no record; the dry runs' at the first.
  Record* ownRecord() const;
  mutable std::unique_ptr<Record> ownRecord_;
  std::unique_ptr<Record> dryRecord_;
};

}  // namespace board
