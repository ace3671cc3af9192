/*
 * Translates colours between words and the bytes stored in menu files and highlight records. Both
 * readers first ask IsWords whether the value is a name or a number; numbers are range-checked and
 * kept as the stored byte, names are normalised and looked up. Menu colours pass through the PC
 * attribute on the way, while a highlight colour is just a background number in the high nibble.
 * The writers choose words only for bytes that the readers turn back into the same byte.
 */
#include "app/tools/formats/colour_words.h"

#include <cctype>

#include "app/tools/formats/colours.h"
#include "app/tools/formats/json_source.h"

namespace app::tools {

namespace {

// Lower case, single spaces, "gray" spelt "grey".
std::string Normalised(std::string_view text) {
  // Leading spaces are never added and a trailing one is removed, so "  Light   GRAY " becomes
  // "light grey", the form ColourName uses.
  std::string out;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  for (size_t at = out.find("gray"); at != std::string::npos; at = out.find("gray", at))
    out.replace(at, 4, "grey");
  return out;
}

// A string such as "0x1E" is a number written in hex, so it goes to NumberIn with the plain
// numbers.
bool IsWords(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  return text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0;
}

int ColourOrThrow(std::string_view name, const std::string& where) {
  if (const auto index = ColourIndexFromName(name)) return *index;
  throw SourceError(where, "'" + std::string(name) +
                               "' is no colour: black, blue, green, cyan, red, magenta, brown, "
                               "light grey, dark grey, light blue ... yellow, white");
}

}  // namespace

std::optional<int> ColourIndexFromName(std::string_view name) {
  const std::string words = Normalised(name);
  for (int i = 0; i < 16; ++i)
    if (words == ColourName(i)) return i;
  if (words == "bright white") return 15;
  if (words == "bright yellow") return 14;
  if (words == "bright black" || words == "grey") return 8;
  if (words.rfind("bright ", 0) == 0) {
    // Colours 1 to 6 have their bright form 8 higher: "bright blue" is 9. "bright brown" gives 14,
    // the same as yellow.
    for (int i = 1; i < 7; ++i)
      if (words.substr(7) == ColourName(i)) return i + 8;
  }
  return std::nullopt;
}

uint8_t MenuColourFromJson(const nlohmann::json& value, const std::string& where) {
  if (!IsWords(value)) return static_cast<uint8_t>(NumberIn(value, where, 0, 255));
  const std::string words = Normalised(value.get<std::string>());
  // For "yellow on blue" the split gives 14 and 1, the attribute 0x1E, which is stored as 0x43.
  const size_t on = words.find(" on ");
  if (on == std::string::npos)
    throw SourceError(where, "'" + value.get<std::string>() +
                                 "' is neither a number nor a colour in words, "
                                 "\"FOREGROUND on BACKGROUND\"");
  const int foreground = ColourOrThrow(words.substr(0, on), where);
  const int background = ColourOrThrow(words.substr(on + 4), where);
  // The stored byte has three bits for the background; a brighter one is refused here because the
  // conversion would silently drop its top bit.
  if (background > 7)
    throw SourceError(where, "a menu file's colour has no bright background ('" +
                                 words.substr(on + 4) + "'): black to light grey");
  return MenuColourFromAttribute(static_cast<uint8_t>(background << 4 | foreground));
}

uint8_t MenuColourFromAttribute(uint8_t attribute) {
  // The conversion exchanges bits and reverses intensity: it is its own inverse below 0x80.
  return static_cast<uint8_t>(MenuColourToAttribute(attribute) & 0x7F);
}

nlohmann::ordered_json MenuColourJson(uint8_t stored) {
  if (stored & 0x80) return Hex2(stored);
  return AttributeName(MenuColourToAttribute(stored));
}

uint8_t HighlightColourFromJson(const nlohmann::json& value, const std::string& where) {
  if (!IsWords(value)) return static_cast<uint8_t>(NumberIn(value, where, 0, 255));
  std::string words = Normalised(value.get<std::string>());
  if (words.rfind("on ", 0) == 0) words = words.substr(3);
  // The background may be any of the 16 colours: "blue" gives 0x10 and "white" 0xF0.
  return static_cast<uint8_t>(ColourOrThrow(words, where) << 4);
}

nlohmann::ordered_json HighlightColourJson(uint8_t colour) {
  if (colour & 0x0F) return Hex2(colour);
  return ColourName(colour >> 4);
}

}  // namespace app::tools
