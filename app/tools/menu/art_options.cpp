#include "app/tools/menu/art_options.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "app/tools/formats/cp437.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/screen_view.h"
#include "app/tools/menu/screen_options.h"

namespace app::tools {

namespace {

constexpr size_t kMaxKeyLength = 3;  // "bbs": longer words in a colour of their own are titles

// Words in capitals that name a key of the keyboard ("ESC to quit"), never an option's key.
bool IsKeyName(const std::string& word) {
  for (const char* name : {"ESC", "TAB", "DEL", "INS", "END", "ALT", "CTL", "CR", "BS"})
    if (word == name) return true;
  return false;
}

bool IsAsciiAlnum(uint8_t c) {
  return c < 0x80 && std::isalnum(c);
}

// Marks that menus draw as keys; brackets, quotes and line-drawing punctuation are left out.
bool IsKeyChar(uint8_t c) {
  return IsAsciiAlnum(c) || (c != 0 && std::strchr("<>/?!#$%&*+@^", c) != nullptr);
}

bool IsLabelChar(uint8_t c) {
  return c >= 0x20 && c < 0x7F;
}

// One row of the screen.
class Row {
 public:
  Row(const std::vector<uint16_t>& cells, size_t top, size_t width)
      : cells_(cells), top_(top), width_(width) {}
  size_t width() const { return width_; }
  uint8_t ch(size_t col) const {
    return col < width_ ? static_cast<uint8_t>(cells_[top_ + col] & 0xFF) : 0;
  }
  uint8_t attr(size_t col) const {
    return col < width_ ? static_cast<uint8_t>(cells_[top_ + col] >> 8) : 0;
  }
  std::string text(size_t from, size_t length) const {
    std::string out;
    for (size_t i = from; i < from + length && i < width_; ++i) out += static_cast<char>(ch(i));
    return out;
  }

 private:
  const std::vector<uint16_t>& cells_;
  size_t top_;
  size_t width_;
};

// A key at `at`: one to three key characters in one colour, standing alone (no letter or digit,
// nor a key character of its colour, just before), a space, and a letter in another colour.
// Returns the key's length.
std::optional<size_t> KeyAt(const Row& row, size_t at) {
  if (!IsKeyChar(row.ch(at))) return std::nullopt;
  if (at > 0) {
    const uint8_t before = row.ch(at - 1);
    if (IsAsciiAlnum(before) || before == '[' || before == '(') return std::nullopt;
    if (IsKeyChar(before) && row.attr(at - 1) == row.attr(at)) return std::nullopt;
  }
  // "</>" with the '/' in a colour of its own: the marks' colour is the key's
  if (row.ch(at) == '<' && row.ch(at + 1) == '/' && row.ch(at + 2) == '>' &&
      row.attr(at + 2) == row.attr(at) && row.ch(at + 3) == ' ' && row.ch(at + 4) < 0x80 &&
      std::isalpha(row.ch(at + 4)) && row.attr(at + 4) != row.attr(at))
    return 3;
  for (size_t length = 1; length <= kMaxKeyLength; ++length) {
    const size_t last = at + length - 1;
    if (!IsKeyChar(row.ch(last)) || row.attr(last) != row.attr(at)) return std::nullopt;
    const uint8_t first = row.ch(at + length + 1);
    if (row.ch(at + length) == ' ' && first < 0x80 && std::isalpha(first) &&
        row.attr(at + length + 1) != row.attr(at))
      return length;
  }
  return std::nullopt;
}

// The text from `at`: printable ASCII up to two spaces in a row, the row's end, or the next key;
// spaces at its end dropped.
std::string ReadLabel(const Row& row, size_t at) {
  std::string label;
  for (size_t i = at; i < row.width(); ++i) {
    const uint8_t c = row.ch(i);
    if (!IsLabelChar(c)) break;
    if (c == ' ' && (row.ch(i + 1) == ' ' || KeyAt(row, i + 1))) break;
    label += static_cast<char>(c);
  }
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

struct Candidate {
  ScreenOption option;
  std::string key;     // as the screen writes it
  size_t keyCol = 0;   // from 0
  bool named = false;  // a key of several letters: the hotkey is proposed
  uint8_t keyAttribute = 0;
};

// The text an option anchors on: the label, or the key and the label where the label alone
// stands more than once.
void Anchor(const std::vector<uint16_t>& cells, const Row& row, size_t keyCol, size_t labelCol,
            ScreenOption& option) {
  if (CountOnScreen(cells, option.text) <= 1) return;
  const std::string marked = row.text(keyCol, labelCol - keyCol) + option.text;
  if (CountOnScreen(cells, marked) == 1) {
    option.text = marked;
    option.col = static_cast<int>(keyCol) + 1;
  }
}

// The colour keys of one row, after the cells that `used` already holds.
void FindColourKeys(const std::vector<uint16_t>& cells, const Row& row, int rowNumber,
                    const std::vector<std::pair<int, int>>& used, std::vector<Candidate>& found) {
  const auto inUse = [&](size_t col) {
    const int c = static_cast<int>(col) + 1;
    return std::any_of(used.begin(), used.end(),
                       [c](const auto& span) { return c >= span.first && c < span.second; });
  };
  for (size_t i = 0; i < row.width(); ++i) {
    if (inUse(i)) continue;
    const std::optional<size_t> length = KeyAt(row, i);
    if (!length) continue;
    const size_t labelCol = i + *length + 1;
    const std::string label = ReadLabel(row, labelCol);
    if (label.size() < 2) continue;
    const std::string key = row.text(i, *length);
    const std::string style = "a key in " + Hex2(row.attr(i));
    const auto at = [&](size_t col, const std::string& text) {
      return ScreenOption{static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(key[0]))), text,
                          static_cast<int>(col) + 1, rowNumber, style};
    };
    if (*length == 1) {
      Candidate c{at(labelCol, label), key, i, false, row.attr(i)};
      Anchor(cells, row, i, labelCol, c.option);
      found.push_back(c);
    } else if (*length == 3 && key[1] == '/' && key[0] != '/' && key[2] != '/') {
      // "</> prev/next": one option for each side
      const size_t slash = label.find('/');
      const bool splits = slash != std::string::npos && slash > 0 && slash + 1 < label.size();
      for (size_t side = 0; side < 2; ++side) {
        const uint8_t hotkey =
            static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(key[side * 2])));
        std::string text = label;
        size_t col = labelCol;
        if (splits) {
          text = side == 0 ? label.substr(0, slash) : label.substr(slash + 1);
          col = side == 0 ? labelCol : labelCol + slash + 1;
        }
        found.push_back({{hotkey, text, static_cast<int>(col) + 1, rowNumber, style},
                         key.substr(side * 2, 1),
                         i,
                         false,
                         row.attr(i)});
      }
    } else if (std::all_of(key.begin(), key.end(),
                           [](char c) { return IsAsciiAlnum(static_cast<uint8_t>(c)); }) &&
               !IsKeyName(key)) {
      Candidate c{at(labelCol, label), key, i, true, row.attr(i)};
      Anchor(cells, row, i, labelCol, c.option);
      found.push_back(c);
    }
    i = labelCol + label.size() - 1;
  }
}

// A hotkey no option has: the key's own letters and digits, then the text's, then any.
uint8_t FreeHotkey(const Candidate& c, const std::set<uint8_t>& taken) {
  std::string choices = c.key + c.option.text + "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (const char choice : choices) {
    const auto hotkey = static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(choice)));
    if (IsAsciiAlnum(hotkey) && !taken.count(hotkey)) return hotkey;
  }
  return 0;
}

std::string Where(const ScreenOption& option) {
  return "(" + std::to_string(option.col) + "," + std::to_string(option.row) + ")";
}

}  // namespace

std::vector<ArtOption> FindArtOptions(const std::vector<uint16_t>& cells, int cols,
                                      std::vector<std::string>& warnings) {
  const auto width = static_cast<size_t>(cols);
  std::vector<ArtOption> options;
  std::set<uint8_t> taken;
  std::vector<std::vector<std::pair<int, int>>> used(cells.size() / width + 1);
  for (const ScreenOption& option : FindScreenOptions(cells, cols, warnings)) {
    taken.insert(option.hotkey);
    // the mark before the text ("[M] ") is the option's too
    const int start = std::max(1, option.col - 4);
    used[static_cast<size_t>(option.row - 1)].emplace_back(
        start, option.col + static_cast<int>(option.text.size()));
    options.push_back({option, ""});
  }

  std::vector<Candidate> candidates;
  for (size_t top = 0; top + width <= cells.size(); top += width) {
    const size_t row = top / width;
    FindColourKeys(cells, Row(cells, top, width), static_cast<int>(row) + 1, used[row], candidates);
  }
  // Keys of one character first, in screen order; then the named keys get what is left. Where
  // there are keys of one character, a word is a key only in one of their colours: a word of a
  // colour of its own elsewhere is the art's ("welcome to the board").
  std::set<uint8_t> keyColours;
  for (const Candidate& c : candidates)
    if (!c.named) keyColours.insert(c.keyAttribute);
  std::vector<const Candidate*> named;
  for (const Candidate& c : candidates) {
    if (c.named) {
      if (keyColours.empty() || keyColours.count(c.keyAttribute)) named.push_back(&c);
    } else if (!taken.insert(c.option.hotkey).second) {
      const auto other = std::find_if(options.begin(), options.end(), [&](const ArtOption& o) {
        return o.option.hotkey == c.option.hotkey;
      });
      warnings.push_back("hotkey " + DescribeHotkey(c.option.hotkey) + " again for " +
                         QuotedText(c.option.text) + " at " + Where(c.option) + ": left out, " +
                         QuotedText(other->option.text) + " has it");
    } else {
      options.push_back({c.option, ""});
    }
  }
  for (const Candidate* c : named) {
    ArtOption option{c->option, c->key};
    option.option.hotkey = FreeHotkey(*c, taken);
    if (option.option.hotkey == 0) {
      warnings.push_back("no free hotkey for the key \"" + c->key + "\" of " +
                         QuotedText(c->option.text) + " at " + Where(c->option) + ": left out");
      continue;
    }
    taken.insert(option.option.hotkey);
    options.push_back(option);
  }
  std::stable_sort(options.begin(), options.end(), [](const ArtOption& a, const ArtOption& b) {
    return a.option.row != b.option.row ? a.option.row < b.option.row : a.option.col < b.option.col;
  });
  return options;
}

std::string NoMenuHere(const std::vector<ArtOption>& options) {
  if (options.empty()) return "no option on it";
  std::map<std::string, size_t> styles;
  size_t most = 0;
  for (const ArtOption& o : options) most = std::max(most, ++styles[o.option.style]);
  // Marks that art draws between words and before lines: "files / mail", "* welcome".
  const auto separator = [](const ArtOption& o) {
    return std::strchr("/|-*+#.:~=_\\", o.option.hotkey) != nullptr;
  };
  if (std::all_of(options.begin(), options.end(), separator))
    return "its only keys are marks such as " +
           QuotedText(std::string(1, static_cast<char>(options.front().option.hotkey))) +
           ", separators rather than options";
  if (most < 2)
    return "no two options stand alike on it (one " + QuotedText(options.front().option.text) +
           (options.size() == 1 ? "" : ", ...") + "): a menu draws its options the same way";
  return "";
}

}  // namespace app::tools
