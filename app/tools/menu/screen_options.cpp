/*
 * Finds hotkey marks such as "[M] Mail" in the text of a drawn screen and returns them as options
 * with their places. FindScreenOptions takes the cells row by row, tries the two mark forms at
 * each position, and lets ReadLabel cut out the text that follows. One map of taken hotkeys spans
 * the whole screen, so the first use of a key, from the top left, wins. After a match the scan
 * jumps behind the label, so no part of it is read as another mark.
 */
#include "app/tools/menu/screen_options.h"

#include <cctype>
#include <map>

#include "app/tools/formats/cp437.h"
#include "app/tools/formats/screen_view.h"

namespace app::tools {

namespace {

bool IsHotkeyChar(uint8_t c) {
  return std::isalnum(c) || c == '?';
}

// The marks around a hotkey: "[M]", "(M)", "<M>".
bool IsOpening(uint8_t c) {
  return c == '[' || c == '(' || c == '<';
}
uint8_t Closing(uint8_t opening) {
  // Expects a character IsOpening accepts; anything but '[' and '(' gives '>'.
  return opening == '[' ? ']' : opening == '(' ? ')' : '>';
}

// "[/] search", "[#] stats": a bracket may hold a punctuation mark.
bool IsMarkChar(uint8_t c) {
  return c > 0x20 && c < 0x7F && c != '[' && c != ']' && c != '(' && c != ')';
}

bool IsLabelChar(uint8_t c) {
  return c >= 0x20 && c < 0x7F;
}

// The text from `at`: printable ASCII up to two spaces in a row, the row's end, or the next
// hotkey mark; spaces at its end dropped.
std::string ReadLabel(const std::string& row, size_t at) {
  std::string label;
  for (size_t i = at; i < row.size(); ++i) {
    const auto c = static_cast<uint8_t>(row[i]);
    // Ends the label at bytes from 0x7F up too, such as the line characters of a frame around the
    // menu.
    if (!IsLabelChar(c)) break;
    if (c == ' ' && i + 1 < row.size() && row[i + 1] == ' ') break;
    if (IsOpening(c) && i + 2 < row.size() && IsHotkeyChar(static_cast<uint8_t>(row[i + 1])) &&
        static_cast<uint8_t>(row[i + 2]) == Closing(c))
      break;
    label += static_cast<char>(c);
  }
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

// Gives the row's size when nothing but spaces follows; ReadLabel then returns an empty label.
size_t SkipSpaces(const std::string& row, size_t at) {
  while (at < row.size() && row[at] == ' ') ++at;
  return at;
}

}  // namespace

std::vector<ScreenOption> FindScreenOptions(const std::vector<uint16_t>& cells, int cols,
                                            std::vector<std::string>& warnings) {
  const auto width = static_cast<size_t>(cols);
  std::vector<ScreenOption> found;
  // Hotkey to the text that took it first, which the warning about a later one quotes.
  std::map<uint8_t, std::string> taken;
  for (size_t top = 0; top + width <= cells.size(); top += width) {
    std::string row;
    // The low byte of a cell is its character; the high byte, its colour, matters just for the
    // "[/]" case below.
    for (size_t i = 0; i < width; ++i) row += static_cast<char>(cells[top + i] & 0xFF);
    for (size_t i = 0; i + 2 < row.size(); ++i) {
      // Reads 0 past the end of the row, because the tests below look up to three cells ahead.
      const auto at = [&](size_t k) { return static_cast<uint8_t>(k < row.size() ? row[k] : 0); };
      size_t markStart = i, labelStart = 0;
      uint8_t key = 0;
      bool whole = false;  // "(M)ail": the mark is part of the word
      std::string style;
      // Keeps the "(s)" of "file(s)" from being taken as a mark.
      const bool wordBefore = i > 0 && std::isalnum(at(i - 1));
      const bool markKey = IsHotkeyChar(at(i + 1)) || (at(i) == '[' && IsMarkChar(at(i + 1)));
      if (IsOpening(at(i)) && !wordBefore && markKey && at(i + 2) == Closing(at(i))) {
        key = at(i + 1);
        whole = std::isalpha(at(i + 3));
        labelStart = whole ? i : SkipSpaces(row, i + 3);
        style = row.substr(i, 1) + "K" + row.substr(i + 2, 1) + (whole ? "x" : " ");
      } else if (IsHotkeyChar(at(i)) && at(i + 1) == ')' && at(i + 2) == ' ' && !wordBefore &&
                 (i == 0 || at(i - 1) != '(')) {
        key = at(i);
        labelStart = SkipSpaces(row, i + 2);
        style = "K) ";
      } else {
        continue;
      }
      std::string label = ReadLabel(row, labelStart);
      // ReadLabel stops at a hotkey mark, so it would return nothing from i; the three cells of
      // the mark are copied and the reading starts behind them.
      if (whole) label = row.substr(i, 3) + ReadLabel(row, i + 3);
      if (label.empty()) continue;
      // "[/] prev/next" with the brackets in a colour of their own: '[' and ']' are the keys,
      // each with its side of the text.
      if (!whole && key == '/' && at(i) == '[') {
        const auto attr = [&](size_t k) { return static_cast<uint8_t>(cells[top + k] >> 8); };
        const size_t slash = label.find('/');
        // The slash needs text on both sides: "prev/next" splits into "prev" and "next", the
        // second five columns after the first.
        const bool splits = slash != std::string::npos && slash > 0 && slash + 1 < label.size();
        // The brackets must share one colour that differs from the text's; where the text does not
        // split, the '/' must also differ from them, and both keys then get the whole text.
        if (attr(i) == attr(i + 2) && attr(i) != attr(labelStart) &&
            (splits || attr(i + 1) != attr(i))) {
          for (size_t side = 0; side < 2; ++side) {
            const uint8_t hotkey = side == 0 ? '[' : ']';
            std::string text = label;
            size_t col = labelStart;
            if (splits) {
              text = side == 0 ? label.substr(0, slash) : label.substr(slash + 1);
              col = side == 0 ? labelStart : labelStart + slash + 1;
            }
            if (taken.emplace(hotkey, text).second)
              found.push_back({hotkey, text, static_cast<int>(col % width) + 1,
                               static_cast<int>(top / width) + 1, style});
          }
          i = labelStart + label.size() - 1;
          continue;
        }
      }
      // "(c) 1994": a copyright mark, not an option
      if (std::tolower(key) == 'c' && at(i) == '(' && std::isdigit(static_cast<uint8_t>(label[0])))
        continue;
      // Upper case before the lookup, so "[m]" and "[M]" count as the same key.
      const auto hotkey = static_cast<uint8_t>(std::toupper(key));
      ScreenOption option{hotkey, label, static_cast<int>(labelStart % width) + 1,
                          static_cast<int>(top / width) + 1, style};
      // The text alone may stand elsewhere too (as in "Read Mail"); then the mark goes with it.
      if (!whole && CountOnScreen(cells, label) > 1) {
        const std::string marked = row.substr(markStart, labelStart - markStart) + label;
        // If the marked text is not unique either, the option keeps its plain text and column.
        if (CountOnScreen(cells, marked) == 1) {
          option.text = marked;
          option.col = static_cast<int>(markStart % width) + 1;
        }
      }
      if (const auto [it, isNew] = taken.emplace(hotkey, option.text); !isNew) {
        warnings.push_back("hotkey " + DescribeHotkey(hotkey) + " again for " +
                           QuotedText(option.text) + " at (" + std::to_string(option.col) + "," +
                           std::to_string(option.row) + "): left out, " + QuotedText(it->second) +
                           " has it");
      } else {
        found.push_back(option);
      }
      // The last cell of the label; the loop's step then moves past it. For "[M] Mail" at 0 the
      // label starts at 4 and is 4 long, so i becomes 7 and the scan goes on at 8.
      i = labelStart + label.size() - 1;
    }
  }
  return found;
}

}  // namespace app::tools
