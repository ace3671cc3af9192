// UTF-8 both ways, one byte at a time as it arrives: the one decoder of a caller's typing and of
// the tools' file texts, and the one encoder of the glyphs of pc/cp437.h.
#pragma once

#include <cstdint>

namespace pc {

// Keeps its state between bytes, so a character split over two reads decodes as if it came
// whole. Only the shortest form of a character is valid (RFC 3629): overlong forms, surrogates
// and code points past U+10FFFF are not.
class Utf8Decoder {
 public:
  enum class Step {
    Partial,   // a character under way: more bytes to come
    Complete,  // code() is a whole character
    Invalid,   // the byte is no UTF-8 here (a continuation without a start, a byte that starts
               // nothing, the end of a form that is not valid): it and its character are dropped
    Broken,    // a character begun ends before its continuation bytes came: it is dropped, and
               // this byte is not taken; give it again
  };

  Step take(uint8_t byte);
  char32_t code() const { return code_; }
  bool partial() const { return needed_ > 0; }

 private:
  char32_t code_ = 0;
  char32_t lowest_ = 0;  // the smallest code point of the length begun: shorter forms are bad
  int needed_ = 0;       // continuation bytes still to come
};

// Appends the UTF-8 of a code point to a std::string or a std::vector<uint8_t>.
template <typename Bytes>
void AppendUtf8(char32_t code, Bytes& out) {
  using Byte = typename Bytes::value_type;
  const auto c = static_cast<uint32_t>(code);
  if (c < 0x80) {
    out.push_back(static_cast<Byte>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<Byte>(0xC0 | c >> 6));
    out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<Byte>(0xE0 | c >> 12));
    out.push_back(static_cast<Byte>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<Byte>(0xF0 | c >> 18));
    out.push_back(static_cast<Byte>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<Byte>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
  }
}

}  // namespace pc
