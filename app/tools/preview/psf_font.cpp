/*
 * Loads a PSF1 or PSF2 console font into memory, then tells which glyph a CP437 byte gets and
 * whether one of its pixels is set. Load takes the decompressed file from ReadMaybeCompressed,
 * checks the header, cuts out the glyph bitmaps and, where the font has a Unicode table, has
 * ReadUnicodeTable turn it into a map from code point to glyph. From these it fills a 256-entry
 * table once, so glyphFor is a plain lookup and pixel reads one bit of the bitmaps. Both need a
 * font that Load has returned.
 */
#include "app/tools/preview/psf_font.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/tools/formats/file_io.h"
#include "module/contract/bytes.h"
#include "pc/cp437.h"

namespace app::tools {

namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02;
constexpr uint8_t kPsf1ModeHasSequences = 0x04;
constexpr size_t kPsf1HeaderSize = 4;
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr size_t kPsf2HeaderSize = 32;

// gzip or plain: zlib reads both.
std::vector<uint8_t> ReadMaybeCompressed(const std::string& path) {
  const int fd = OpenToolFile(path);
  gzFile file = gzdopen(fd, "rb");
  // gzdopen takes over the descriptor only when it succeeds, and gzclose then closes it too. When
  // it fails, the descriptor is still ours to close.
  if (!file) {
    close(fd);
    throw Failure(path + ": cannot open: " + std::strerror(ENOMEM));
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[16384];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
    // The cap counts decompressed bytes and is checked before the chunk is added, so a small file
    // that expands hugely stops here instead of filling memory.
    if (bytes.size() + static_cast<size_t>(n) > kMaxFileBytes) {
      gzclose(file);
      throw Failure(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) +
                    " MiB when decompressed");
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (n < 0) {
    int code = 0;
    // The text is copied before gzclose, because zlib's message belongs to the open file and goes
    // away with it.
    const std::string why = gzerror(file, &code);
    gzclose(file);
    throw Failure(path + ": cannot decompress after byte " + std::to_string(bytes.size()) + ": " +
                  why);
  }
  gzclose(file);
  return bytes;
}

// Symbols that fonts often map under a neighbouring code point.
char32_t LookAlike(char32_t code) {
  switch (code) {
    case 0x25BA:
      return 0x25B6;  // black right-pointing pointer / triangle
    case 0x25C4:
      return 0x25C0;  // black left-pointing pointer / triangle
    case 0x2302:
      return 0x0394;  // house / capital delta
    case 0x00A0:
      return 0x0020;  // no-break space
    case 0x2219:
      return 0x00B7;  // bullet operator / middle dot
    case 0x03B2:
      return 0x00DF;  // beta / sharp s
    default:
      return 0;
  }
}

// The Unicode map after the glyphs: per glyph its code points, then sequences (which a text
// screen does not need), then an end mark. PSF1 keeps 16-bit code points, PSF2 UTF-8.
std::map<char32_t, size_t> ReadUnicodeTable(const std::vector<uint8_t>& bytes, size_t at,
                                            size_t count, bool wide, const std::string& path) {
  const auto truncated = [&](size_t glyph) {
    return Failure(path + ": truncated Unicode table (glyph " + std::to_string(glyph) +
                   ") at byte " + std::to_string(at));
  };
  std::map<char32_t, size_t> table;
  for (size_t glyph = 0; glyph < count; ++glyph) {
    bool inSequence = false;
    for (;;) {
      char32_t code = 0;
      if (wide) {
        if (at + 2 > bytes.size()) throw truncated(glyph);
        code = lightbar::ReadLE16(bytes, at);
        at += 2;
        if (code == 0xFFFF) break;
        if (code == 0xFFFE) {
          inSequence = true;
          continue;
        }
      } else {
        if (at >= bytes.size()) throw truncated(glyph);
        const uint8_t lead = bytes[at];
        // Neither 0xFE nor 0xFF occurs in UTF-8, so both marks can be told from a character by the
        // first byte alone.
        if (lead == 0xFF || lead == 0xFE) {
          ++at;
          if (lead == 0xFF) break;
          inSequence = true;
          continue;
        }
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (at + length > bytes.size()) throw truncated(glyph);
        // The mask keeps the lead byte's payload bits, and each further byte adds six. For E2 96
        // BA the length is 3: E2 & 0x0F gives 2, adding 0x16 gives 0x96, and adding 0x3A gives
        // 0x25BA.
        code = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
        for (size_t i = 1; i < length; ++i) code = (code << 6) | (bytes[at + i] & 0x3F);
        at += length;
      }
      // A glyph may have several code points. When two glyphs claim the same one, emplace keeps
      // the first.
      if (!inSequence) table.emplace(code, glyph);
    }
  }
  return table;
}

}  // namespace

std::string PsfFont::DefaultPath() {
  for (const char* path :
       {"/usr/share/consolefonts/default8x16.psf.gz", "/usr/share/consolefonts/default8x16.psfu.gz",
        "/usr/share/kbd/consolefonts/default8x16.psfu.gz",
        "/usr/share/consolefonts/Uni2-VGA16.psf.gz"}) {
    std::error_code error;
    // The error_code form does not throw, so a path that cannot be examined counts as absent and
    // the next one is tried.
    if (std::filesystem::exists(path, error)) return path;
  }
  return {};
}

PsfFont PsfFont::Load(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadMaybeCompressed(path);
  const auto fail = [&](const std::string& what, size_t at) {
    return Failure(path + ": " + what + " at byte " + std::to_string(at));
  };
  PsfFont font;
  size_t count = 0;
  size_t glyphsAt = 0;
  bool hasTable = false;
  bool wideTable = false;  // PSF1: 16-bit code points; PSF2: UTF-8
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), kPsf1Magic, 2) == 0) {
    if (bytes.size() < kPsf1HeaderSize) throw fail("truncated header", bytes.size());
    const uint8_t mode = bytes[2];
    count = (mode & kPsf1Mode512) ? 512 : 256;
    font.width_ = 8;
    font.height_ = bytes[3];
    font.bytesPerRow_ = 1;
    glyphsAt = kPsf1HeaderSize;
    // Either bit means that a table follows the glyphs; ReadUnicodeTable skips the sequences
    // itself.
    hasTable = (mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) != 0;
    wideTable = true;
  } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), kPsf2Magic, 4) == 0) {
    if (bytes.size() < kPsf2HeaderSize) throw fail("truncated header", bytes.size());
    const uint32_t headerSize = lightbar::ReadLE32(bytes, 8);
    const uint32_t flags = lightbar::ReadLE32(bytes, 12);
    count = lightbar::ReadLE32(bytes, 16);
    const uint32_t glyphSize = lightbar::ReadLE32(bytes, 20);
    const uint32_t height = lightbar::ReadLE32(bytes, 24);
    const uint32_t width = lightbar::ReadLE32(bytes, 28);
    if (width == 0 || width > 64 || height == 0 || height > 64)
      throw fail(
          "glyph size " + std::to_string(width) + "x" + std::to_string(height) + " is not usable",
          24);
    font.width_ = static_cast<int>(width);
    font.height_ = static_cast<int>(height);
    // Rows are padded to whole bytes: a width of 12 takes (12 + 7) / 8 = 2 bytes, so a 12x24 glyph
    // must state a size of 48.
    font.bytesPerRow_ = (width + 7) / 8;
    if (glyphSize != font.bytesPerRow_ * height)
      throw fail("glyph size does not match width and height", 20);
    // At least one glyph must exist, since glyph 0 is the last fallback below. With at most 65536
    // glyphs of at most 512 bytes, the bitmaps stay within 32 MiB and the offset sums cannot
    // overflow.
    if (count == 0 || count > 65536)
      throw fail("glyph count " + std::to_string(count) + " is not usable", 16);
    // The header may be longer than the 32 bytes read here; the glyphs start where it says it
    // ends.
    if (headerSize < kPsf2HeaderSize || headerSize > bytes.size()) throw fail("bad header size", 8);
    glyphsAt = headerSize;
    hasTable = (flags & kPsf2HasTable) != 0;
  } else {
    throw fail("not a PSF font (no PSF1 or PSF2 mark)", 0);
  }
  // Only PSF1 can get here with height 0, as PSF2 heights were checked above; byte 3 is where PSF1
  // keeps it.
  if (font.height_ == 0) throw fail("glyph height 0", 3);
  font.glyphBytes_ = font.bytesPerRow_ * static_cast<size_t>(font.height_);
  const size_t tableAt = glyphsAt + count * font.glyphBytes_;
  if (tableAt > bytes.size()) throw fail("truncated glyphs", bytes.size());
  font.glyphs_.assign(bytes.begin() + static_cast<long>(glyphsAt),
                      bytes.begin() + static_cast<long>(tableAt));

  if (hasTable) font.unicode_ = ReadUnicodeTable(bytes, tableAt, count, wideTable, path);

  font.byCharacter_.resize(256);
  const size_t question = font.unicode_.count('?') ? font.unicode_['?'] : (count > '?' ? '?' : 0);
  for (int c = 0; c < 256; ++c) {
    const auto character = static_cast<uint8_t>(c);
    size_t glyph = character < count ? character : question;
    if (!font.unicode_.empty()) {
      const char32_t code = pc::Cp437Glyph(character);
      auto it = font.unicode_.find(code);
      // The exact code point wins; the look-alike is tried only when it is missing. A font without
      // 0x25BA but with 0x25B6 draws the triangle instead of a question mark.
      if (it == font.unicode_.end() && LookAlike(code) != 0)
        it = font.unicode_.find(LookAlike(code));
      glyph = it != font.unicode_.end() ? it->second : question;
    }
    font.byCharacter_[character] = glyph;
  }
  return font;
}

size_t PsfFont::glyphFor(uint8_t character) const {
  return byCharacter_[character];
}

bool PsfFont::pixel(size_t glyph, int x, int y) const {
  // Rows run from the top, and the highest bit is the leftmost pixel. In a 12x24 font, pixel (9,
  // 2) of glyph 3 is in byte 3 * 48 + 2 * 2 + 1 = 149, at bit 7 - 1 = 6. The caller keeps glyph, x
  // and y within the font.
  const uint8_t byte = glyphs_[glyph * glyphBytes_ + static_cast<size_t>(y) * bytesPerRow_ +
                               static_cast<size_t>(x) / 8];
  return (byte >> (7 - x % 8)) & 1;
}

}  // namespace app::tools
