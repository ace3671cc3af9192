/*
 * Examines and rewrites the bytes of a screen file, and measures it by drawing it on a screen in
 * memory. DrawnSize decides which bytes are drawn, and the line end, UTF-8 and rewriting functions
 * all work within that limit. ScreenFileNotes joins the results into advice: line ends first, then
 * encoding, then height, measured on a copy with CR LF. The functions here return new bytes and
 * leave the file on disk as it is.
 */
#include "app/tools/menu/art_analysis.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/menu/art_options.h"
#include "board/host_console/console.h"
#include "board/menu_files/menu_screen.h"
#include "board/menu_files/sauce_record.h"
#include "module/contract/bytes.h"
#include "pc/bios.h"
#include "pc/cp437.h"
#include "pc/memory.h"
#include "pc/utf8.h"

namespace app::tools {

namespace {

// The most rows the BIOS data area can name, within the 64 KiB of the video segment.
int MeasureRows(int cols) {
  // A cell takes two bytes. At 80 columns 65536 / 160 = 409 rows would fit, so 255 is the limit;
  // at 132 columns 65536 / 264 gives 248. The inner max prevents a division by zero.
  return std::min(255, 0x10000 / (2 * std::max(cols, 1)));
}

// The screen drawn as the host draws it, on as many rows as a screen can have.
void DrawTall(const std::vector<uint8_t>& file, pc::TextScreen& screen, int cols) {
  screen.setMode(cols, MeasureRows(cols));
  board::AnsiInterpreter ansi{screen};
  ansi.feed(board::StripScreenFile(file));
}

}  // namespace

size_t DrawnSize(const std::vector<uint8_t>& file) {
  // The SAUCE record is set aside first, so a 0x1A among its bytes is not taken for the end.
  // Without a 0x1A before it, everything up to the record is drawn.
  const size_t withoutRecord = file.size() - (board::ReadSauceRecord(file) ? board::kSauceSize : 0);
  const auto end =
      std::find(file.begin(), file.begin() + static_cast<long>(withoutRecord), uint8_t{0x1A});
  return static_cast<size_t>(end - file.begin());
}

namespace {

bool ShowsNothing(uint16_t cell) {
  const auto c = static_cast<uint8_t>(cell & 0xFF);
  // The low byte is the character and the top four bits are the background side of the attribute.
  // 0x0720, a space on black, shows nothing; 0x1720, a space on blue, does show.
  return (c == ' ' || c == 0 || c == 0xFF) && (cell >> 12) == 0;
}

std::string Plural(size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

LineEnds CountLineEnds(const std::vector<uint8_t>& file) {
  LineEnds ends;
  const size_t size = DrawnSize(file);
  for (size_t i = 0; i < size; ++i) {
    if (file[i] != '\n') continue;
    // Only the byte directly before counts: CR LF LF is one CR LF and one bare LF.
    if (i > 0 && file[i - 1] == '\r')
      ++ends.crLf;
    else
      ++ends.bareLf;
  }
  return ends;
}

namespace {

// The file with its drawn part replaced by `drawn`, the SAUCE record's file size made to fit.
std::vector<uint8_t> WithDrawnPart(const std::vector<uint8_t>& file, std::vector<uint8_t> drawn) {
  // What follows the drawn part, from the 0x1A on, is carried over byte for byte, except for the
  // file size in the record.
  const size_t size = DrawnSize(file);
  // Signed, because CR LF makes the part longer and recoding makes it shorter: a box glyph goes
  // from three bytes to one, a change of -2.
  const long change = static_cast<long>(drawn.size()) - static_cast<long>(size);
  drawn.insert(drawn.end(), file.begin() + static_cast<long>(size), file.end());
  if (auto record = board::ReadSauceRecord(file); record && change != 0) {
    // Valid only after the insert above, when the last bytes of the new file are the record.
    const std::span<uint8_t> tail = std::span(drawn).last(board::kSauceSize);
    lightbar::WriteLE32(tail, board::sauce::kFileSize,
                        static_cast<uint32_t>(static_cast<long>(record->fileSize) + change));
  }
  return drawn;
}

}  // namespace

std::vector<uint8_t> WithCrLf(const std::vector<uint8_t>& file) {
  const size_t size = DrawnSize(file);
  std::vector<uint8_t> drawn;
  drawn.reserve(size + size / 16);
  for (size_t i = 0; i < size; ++i) {
    // A CR is added only where none stands before the LF, so a file already in CR LF comes back
    // the same and a second pass changes nothing.
    if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) drawn.push_back('\r');
    drawn.push_back(file[i]);
  }
  return WithDrawnPart(file, std::move(drawn));
}

namespace {

// The characters of the drawn part as UTF-8; nothing when it is not UTF-8 throughout.
std::optional<std::u32string> DrawnAsUtf8(const std::vector<uint8_t>& file) {
  std::u32string text;
  pc::Utf8Decoder decoder;
  const size_t size = DrawnSize(file);
  for (size_t i = 0; i < size; ++i) {
    const pc::Utf8Decoder::Step step = decoder.take(file[i]);
    if (step == pc::Utf8Decoder::Step::Complete) text += decoder.code();
    if (step == pc::Utf8Decoder::Step::Invalid || step == pc::Utf8Decoder::Step::Broken)
      return std::nullopt;
  }
  // A sequence cut off at the end of the drawn part also means the text is not UTF-8.
  if (decoder.partial()) return std::nullopt;
  return text;
}

}  // namespace

size_t Utf8BoxGlyphs(const std::vector<uint8_t>& file) {
  const auto text = DrawnAsUtf8(file);
  if (!text) return 0;
  // U+2500 to U+25FF: box drawing, block elements and geometric shapes. A file that is not UTF-8
  // has given 0 above.
  return static_cast<size_t>(std::count_if(text->begin(), text->end(),
                                           [](char32_t c) { return c >= 0x2500 && c < 0x2600; }));
}

std::vector<uint8_t> RecodedAsCp437(const std::vector<uint8_t>& file) {
  const auto text = DrawnAsUtf8(file);
  if (!text) throw Failure("it does not read as UTF-8");
  std::vector<uint8_t> drawn;
  for (size_t i = 0; i < text->size(); ++i) {
    // One character without a CP437 byte stops the whole recoding, so no half-converted file is
    // returned. Its position in the message counts characters from 0, not bytes.
    const std::optional<uint8_t> byte = pc::Cp437Byte((*text)[i]);
    if (!byte) {
      std::string glyph;
      pc::AppendUtf8((*text)[i], glyph);
      throw Failure("its character " + std::to_string(i) + ", " + glyph +
                    ", has no place in CP437");
    }
    drawn.push_back(*byte);
  }
  return WithDrawnPart(file, std::move(drawn));
}

ArtHeight MeasureArtHeight(const std::vector<uint8_t>& file, int cols) {
  pc::Memory memory;
  pc::TextScreen screen{memory};
  DrawTall(file, screen, cols);
  // The cursor's row counts even when blank, so empty lines at the end add to the height. The loop
  // then looks from the bottom up for a lower row that shows something, and setting lowest to that
  // row ends it.
  int lowest = screen.cursor().row;
  for (int row = screen.rows(); row > lowest; --row) {
    bool blank = true;
    for (int col = 1; col <= cols && blank; ++col) blank = ShowsNothing(screen.cell(col, row));
    if (!blank) lowest = row;
  }
  // Reaching the last row of the tall screen means that more may have scrolled off, so the height
  // is then only a lower bound.
  return {lowest, lowest == screen.rows()};
}

std::vector<std::string> ScreenFileNotes(const std::vector<uint8_t>& file, const std::string& path,
                                         int cols, int rows) {
  std::vector<std::string> notes;
  const LineEnds ends = CountLineEnds(file);
  if (ends.bareLf > 0)
    notes.push_back(
        (ends.crLf == 0 ? "its lines end in a bare LF (" + Plural(ends.bareLf, "line", "lines")
                        : Plural(ends.bareLf, "line ends", "lines end") + " in a bare LF (of " +
                              Plural(ends.bareLf + ends.crLf, "line", "lines")) +
        ", a Unix line end): the host sends LF as a line feed only, as a DOS screen takes it, so "
        "callers see each such line begin below where the one before ended, a staircase; "
        "`lightbar menu crlf " +
        path + "` writes it with CR LF (keeping the original as " + path + ".orig)");
  if (const size_t boxes = Utf8BoxGlyphs(file); boxes > 0)
    notes.push_back("the screen is saved as UTF-8 (" + Plural(boxes, "box glyph", "box glyphs") +
                    " of several bytes each), which the host sends as CP437: callers see each "
                    "glyph as two or three wrong ones; `lightbar menu recode " +
                    path + "` writes it as CP437 (keeping the original as " + path + ".orig)");
  // Measured with CR LF, so the height is that of the screen once its line ends are put right, and
  // a staircase that runs past the right edge does not add rows.
  const ArtHeight height = MeasureArtHeight(WithCrLf(file), cols);
  if (height.rows > rows) {
    // Art of 30 rows on a board of 25 loses its top 5.
    const int lost = height.rows - rows;
    std::string note = "the screen takes " + std::string(height.atLeast ? "at least " : "") +
                       std::to_string(height.rows) + " rows" +
                       (ends.bareLf > 0 ? " (with CR LF)" : "") + ": on the board's " +
                       std::to_string(rows) + " its top " +
                       Plural(static_cast<size_t>(lost), "row scrolls", "rows scroll") + " away";
    pc::Memory memory;
    pc::TextScreen screen{memory};
    // Drawn again because MeasureArtHeight does not hand out its screen. The lost rows are copied
    // left to right, top to bottom, and searched for options, so that the note can name the ones
    // callers will miss.
    DrawTall(WithCrLf(file), screen, cols);
    std::vector<uint16_t> cells;
    for (int row = 1; row <= lost; ++row)
      for (int col = 1; col <= cols; ++col) cells.push_back(screen.cell(col, row));
    std::vector<std::string> ignored;
    const std::vector<ArtOption> lostOptions = FindArtOptions(cells, cols, ignored);
    for (size_t i = 0; i < lostOptions.size(); ++i) {
      if (i > 0)
        note += ", ";
      else
        note += lostOptions.size() == 1 ? " with the option " : " with the options ";
      note += QuotedText(lostOptions[i].option.text);
    }
    // A row count is suggested only when the height is exact and within the rows a board can have.
    if (!height.atLeast && height.rows <= pc::kMaxRows)
      note += "; --rows " + std::to_string(height.rows) + " shows it whole";
    else
      note +=
          "; no board has the rows to show it whole (at most " + std::to_string(pc::kMaxRows) + ")";
    notes.push_back(note);
  }
  return notes;
}

std::vector<std::string> MenuScreenNotes(const MenuPlace& place) {
  // A menu without a screen file of its own has nothing to examine and gives no notes.
  if (!place.has(".ANS")) return {};
  const std::string path = place.file(".ANS");
  return ScreenFileNotes(ReadFileBytes(path), path, place.cols, place.rows);
}

}  // namespace app::tools
