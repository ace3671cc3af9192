// The line's conversion for UTF-8 callers: glyphs out, typed characters back, the bright
// background as its own colours.
#include "board/caller_line/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view text) {
  return {text.begin(), text.end()};
}

// One writer converts all the pieces, so a sequence cut between two of them has to be carried over
// inside it; the outputs are joined and compared as one stream.
std::string Written(const std::vector<std::string>& pieces) {
  board::Utf8Writer writer;
  Bytes out;
  for (const auto& piece : pieces) writer.convert(B(piece), out);
  return {out.begin(), out.end()};
}

// Nothing is flushed at the end, so a character still incomplete after the last piece adds no
// bytes.
Bytes Read(const std::vector<std::string>& pieces) {
  board::Utf8Reader reader;
  Bytes out;
  for (const auto& piece : pieces) reader.convert(B(piece), out);
  return out;
}

// The PC's glyph of every byte, as UTF-8 (0x00 is a control, shown as nothing; 0xFF is the
// no-break space).
const char* const kGlyphs[256] = {
    "",  "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",  // 0x00
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",  // 0x10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",  // 0x20
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",  // 0x30
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",  // 0x40
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 0x50
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",  // 0x60
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",  // 0x70
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",  // 0x80
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",  // 0x90
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",  // 0xA0
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",  // 0xB0
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",  // 0xC0
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",  // 0xD0
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",  // 0xE0
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", " ",  // 0xF0
};

TEST(Utf8Line, EveryByteGoesOutAndComesBack) {
  // The controls the local screen acts on stay controls; every other byte is its glyph, which a
  // caller typing or pasting it sends back as the same byte, but for the glyphs of the control
  // bytes: a pasted arrow or note is no Esc or Enter, and is dropped.
  for (int value = 0; value <= 0xFF; ++value) {
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would not
    // end.
    const auto byte = static_cast<uint8_t>(value);
    if (byte == 0x1B) continue;  // begins a sequence: the table below
    // Built from a count and a character, since a zero byte passed as a literal would give an
    // empty string.
    const std::string out = Written({std::string(1, static_cast<char>(byte))});
    const bool control = byte == 0x00 || byte == 0x07 || byte == 0x08 || byte == 0x09 ||
                         byte == 0x0A || byte == 0x0D;
    // Byte 0xC4, for example, must leave as the three bytes E2 94 80, while 0x0D leaves as itself.
    const Bytes expected = control ? Bytes{byte} : B(kGlyphs[byte]);
    EXPECT_EQ(B(out), expected) << "byte " << value;
    // Glyphs that stand for a control byte go out but do not come back: 0x01 leaves as a smiley,
    // and reading that smiley gives no byte.
    const bool controlGlyph = !control && (byte < 0x20 || byte == 0x7F);
    EXPECT_EQ(Read({out}), controlGlyph ? Bytes{} : Bytes{byte}) << "byte " << value;
  }
}

// After ?33h the blink attribute means a bright background. The writer drops the 5 and adds 60 to
// the background colour, so 0;1;5;33;44 becomes 0;1;33;104. It must remember both blink and
// background between sequences: with blink on, a later 42 alone leaves as 102, and a later 25
// brings the plain colour back.
TEST(Utf8Line, WritesTheConsolesStream) {
  struct Case {
    const char* name;
    // Each element is one call to the writer. Where an escape is followed by a hex digit the
    // literal is split in two, as "\x1b" "7": written together, the 7 would be read as part of the
    // escape.
    std::vector<std::string> pieces;
    std::string out;
  } cases[] = {
      {"box drawing", {"\xda\xc4\xbf"}, "\u250c\u2500\u2510"},
      {"text and a move", {"A\x1b[2;5HB"}, "A\x1b[2;5HB"},
      {"glyphs of the control range", {"\x01\x0c\x7f"}, "\u263a\u2640\u2302"},
      {"bright background in a reset form",
       {"\x1b[?33h"
        "\x1b[0;1;5;33;44mX"},
       "\x1b[0;1;33;104mX"},
      {"blink alone",
       {"\x1b[?33h"
        "\x1b[5m"},
       "\x1b[100m"},
      {"a colour under the bright background",
       {"\x1b[?33h"
        "\x1b[0;5;41m\x1b[42m"},
       "\x1b[0;101m\x1b[102m"},
      {"blink off keeps the colour",
       {"\x1b[?33h"
        "\x1b[0;5;46m\x1b[25m"},
       "\x1b[0;106m\x1b[46m"},
      {"a reset ends the bright background",
       {"\x1b[?33h"
        "\x1b[5;41mA\x1b[0mB"},
       "\x1b[101mA\x1b[0mB"},
      {"nothing left to change is not sent",
       {"\x1b[?33h"
        "\x1b[25m\x1b[40m"},
       ""},
      {"foreground only",
       {"\x1b[?33h"
        "\x1b[1;31m"},
       "\x1b[1;31m"},
      {"a reset in its short form",
       {"\x1b[?33h"
        "\x1b[5;44m\x1b[m"},
       "\x1b[104m\x1b[0m"},
      {"split inside the sequence",
       {"\x1b[?33h"
        "\x1b[0;5",
        ";44", "mZ"},
       "\x1b[0;104mZ"},
      {"split after ESC",
       {"\x1b[?33h"
        "\x1b",
        "[5mZ"},
       "\x1b[100mZ"},
      {"blinking without the iCE switch", {"\x1b[0;5;41mA\x1b[25mB"}, "\x1b[0;5;41mA\x1b[25mB"},
      {"blinking once the switch is off",
       {"\x1b[?33h\x1b[5mA\x1b[?33l\x1b[0;5mB"},
       "\x1b[100mA\x1b[0;5mB"},
      {"a private sequence unchanged", {"\x1b[?1l"}, "\x1b[?1l"},
      {"the iCE switch left out", {"\x1b[?33hA\x1b[?3", "3lB\x1b[?333h"}, "AB\x1b[?333h"},
      {"another sequence unchanged", {"\x1b[2J\x1b[K\x1b[6n"}, "\x1b[2J\x1b[K\x1b[6n"},
      {"ESC and another byte",
       {"\x1b"
        "7\xb0"},
       "\x1b"
       "7\u2591"},
      {"a control ends a sequence, then counts", {"\x1b[2\xb0"}, "\x1b[2\u2591"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.pieces), c.out) << "case " << c.name;
}

// Twice the limit makes sure that the writer cannot hold the whole sequence. Every byte must still
// leave in order, and the shade glyph after it shows that conversion goes on once the sequence has
// ended.
TEST(Utf8Line, AnOverlongSequenceGoesOutAsItCame) {
  const std::string params(board::Utf8Writer::kMaxSequenceBytes * 2, '1');
  const std::string sequence = "\x1b[" + params + "m";
  EXPECT_EQ(Written({sequence + "\xb0"}), sequence + "\u2591");
}

// Invalid input is dropped without a substitute, and the q behind it must survive, which shows
// that the reader finds the next character again. C0 AF is an overlong slash, ED A0 80 is the
// surrogate U+D800 and F4 90 80 80 is U+110000, one past the last code point. For a valid one, C3
// A9 is U+00E9, which is byte 0x82 on the PC.
TEST(Utf8Line, ReadsTheCallersTyping) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    Bytes out;
  } cases[] = {
      {"ASCII and keys", {"a\r\x1b[B"}, B("a\r\x1b[B")},
      {"an accented letter", {"\xc3\xa9"}, {0x82}},
      {"split between reads", {"\xe2\x94", "\x80"}, {0xC4}},
      {"a character the PC lacks is dropped", {"x\xe2\x82\xacy"}, B("xy")},
      {"a stray continuation is dropped", {"\x80q"}, B("q")},
      {"a cut character is dropped", {"\xc3q"}, B("q")},
      {"an overlong form is dropped", {"\xc0\xaf\xe0\x80\xafq"}, B("q")},
      {"a surrogate is dropped", {"\xed\xa0\x80q"}, B("q")},
      {"beyond Unicode is dropped", {"\xf4\x90\x80\x80\xffq"}, B("q")},
      {"a four-byte character the PC lacks", {"\xf0\x9f\x98\x80q"}, B("q")},
      {"the no-break space", {"\xc2\xa0"}, {0xFF}},
  };
  // Pieces cut in the middle of a character must give the same byte as whole ones: E2 94 and then
  // 80 make 0xC4.
  for (const auto& c : cases) EXPECT_EQ(Read(c.pieces), c.out) << "case " << c.name;
}

}  // namespace
