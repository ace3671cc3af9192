#include "pc/utf8.h"

namespace pc {

Utf8Decoder::Step Utf8Decoder::take(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0xBF) {
    if (needed_ == 0) return Step::Invalid;  // a continuation without a start
    code_ = code_ << 6 | (byte & 0x3F);
    if (--needed_ > 0) return Step::Partial;
    const bool valid = code_ >= lowest_ && code_ <= 0x10FFFF && (code_ < 0xD800 || code_ > 0xDFFF);
    return valid ? Step::Complete : Step::Invalid;
  }
  if (needed_ > 0) {  // anything else ends a character begun
    needed_ = 0;
    return Step::Broken;
  }
  if (byte < 0x80) {
    code_ = byte;
    return Step::Complete;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_ = byte & 0x1F;
    lowest_ = 0x80;
    needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_ = byte & 0x0F;
    lowest_ = 0x800;
    needed_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_ = byte & 0x07;
    lowest_ = 0x10000;
    needed_ = 3;
  } else {
    return Step::Invalid;  // 0xC0, 0xC1 and 0xF5 to 0xFF never start a character
  }
  return Step::Partial;
}

}  // namespace pc
