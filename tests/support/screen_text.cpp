/*
 * Turns one row of a text screen into a string a test can compare, with columns counted from 1.
 * RowLooks starts from the digits of RowAttrs and masks some.
 */
#include "support/screen_text.h"

std::string RowText(const pc::TextScreen& screen, int row) {
  std::string text;
  for (int col = 1; col <= screen.cols(); ++col)
    text += static_cast<char>(screen.character(col, row));
  return text;
}

std::string RowAttrs(const pc::TextScreen& screen, int row) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int col = 1; col <= screen.cols(); ++col) {
    const uint8_t attribute = screen.attribute(col, row);
    // High half first: attribute 0x1F becomes "1F".
    hex += kDigits[attribute >> 4];
    hex += kDigits[attribute & 0x0F];
  }
  return hex;
}

std::string RowLooks(const pc::TextScreen& screen, int row) {
  std::string hex = RowAttrs(screen, row);
  for (int col = 1; col <= screen.cols(); ++col) {
    const uint8_t character = screen.character(col, row);
    if (character == ' ' || character == 0x00 || character == 0xFF)
      hex[static_cast<size_t>(col) * 2 - 1] = '-';
  }
  return hex;
}
