// A console font in the PSF form (version 1 or 2, gzip-compressed or not), read at run time, with
// its Unicode map: the glyphs that pictures of the PC screen are drawn with.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace app::tools {

class PsfFont {
 public:
  // Throws Failure naming the file, what is wrong and at which byte.
  static PsfFont Load(const std::string& path);
  // The first of the usual console fonts that exists, or an empty text.
  static std::string DefaultPath();

  int width() const { return width_; }
  int height() const { return height_; }
  // The glyph of a CP437 byte: through the font's Unicode map when it has one (with a few
  // look-alikes for symbols that fonts name differently), else by its position in the font.
  size_t glyphFor(uint8_t character) const;
  // Whether pixel (x, y) of a glyph is set.
  bool pixel(size_t glyph, int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  size_t bytesPerRow_ = 0;
  size_t glyphBytes_ = 0;
  std::vector<uint8_t> glyphs_;
  std::map<char32_t, size_t> unicode_;
  std::vector<size_t> byCharacter_;  // 256 entries, filled on load
};

}  // namespace app::tools
