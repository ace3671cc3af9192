// Bytes as two upper-case hex digits each: for readable failures, and for the node scripts that
// take bytes as hex.
#pragma once

#include <string>
#include <string_view>

namespace test {

inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

}  // namespace test
