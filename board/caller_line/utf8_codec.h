// The CP437 stream of the console as a UTF-8 terminal reads it, and a UTF-8 caller's typing as
// CP437 bytes. Both sides keep their state between calls, so a sequence split over two writes or
// two reads converts as if it came whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/utf8.h"

namespace board {

// The console's bytes to UTF-8: each byte that the local screen shows as a glyph becomes that
// glyph's character; the controls the local screen acts on (NUL, BEL, BS, TAB, LF, CR) and
// escape sequences stay as they are, except that, after the iCE switch (ESC [ ? 33 h) and until
// it is turned off (ESC [ ? 33 l), SGR 5 and 25 (the bright background, as the encoder sends it)
// become the bright background colours 100-107 and the normal ones 40-47; without it they stay
// the blinking they are. The switch itself, which those colours make needless, is left out.
class Utf8Writer {
 public:
  // A control sequence longer than this goes out unchanged, as it comes.
  static constexpr size_t kMaxSequenceBytes = 64;

  void convert(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

 private:
  enum class Parse { Ground, Escape, EscapeIntermediate, Csi };
  void ground(uint8_t byte, std::vector<uint8_t>& out);
  void endSequence(uint8_t final, std::vector<uint8_t>& out);
  void rewriteGraphics(std::vector<uint8_t>& out);

  Parse parse_ = Parse::Ground;
  std::string held_;             // ESC, or ESC [ and the sequence's bytes so far
  bool ignoreSequence_ = false;  // a private marker or an intermediate: not SGR
  bool passThrough_ = false;     // the sequence outgrew the cap and goes out as it comes
  int background_ = 0;           // ANSI colour number of the background, as the terminal has it
  bool brightBackground_ = false;
  bool iceColours_ = false;  // the screen asked for the blink bit as a bright background
};

// A UTF-8 caller's bytes to CP437: ASCII as it is, a character the PC has as its CP437 byte;
// characters the PC lacks and malformed input are dropped.
class Utf8Reader {
 public:
  void convert(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

 private:
  pc::Utf8Decoder decoder_;
};

}  // namespace board
