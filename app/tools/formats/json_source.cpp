#include "app/tools/formats/json_source.h"

#include <algorithm>
#include <cstdio>

#include "app/tools/formats/cp437.h"

namespace app::tools {

void CheckObject(const json& value, const std::string& where,
                 std::initializer_list<const char*> keys) {
  if (!value.is_object()) throw SourceError(where, "must be an object");
  for (const auto& item : value.items()) {
    if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return item.key() == key; }))
      throw SourceError(where, "unknown field '" + item.key() + "'");
  }
}

int64_t NumberIn(const json& value, const std::string& where, int64_t min, int64_t max) {
  int64_t number = 0;
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      throw SourceError(where, "is too large");
    number = value.get<int64_t>();
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.size() < 3 || text.size() > 18 ||
        (text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0) ||
        text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
      throw SourceError(where, "'" + text + "' is neither a number nor a hexadecimal 0x...");
    const uint64_t unsignedNumber = std::stoull(text.substr(2), nullptr, 16);
    if (unsignedNumber > static_cast<uint64_t>(INT64_MAX)) throw SourceError(where, "is too large");
    number = static_cast<int64_t>(unsignedNumber);
  } else {
    throw SourceError(where, "must be a whole number");
  }
  if (number < min || number > max)
    throw SourceError(where, std::to_string(number) + " is outside " + std::to_string(min) + ".." +
                                 std::to_string(max));
  return number;
}

bool Flag(const json& value, const std::string& where) {
  if (!value.is_boolean()) throw SourceError(where, "must be true or false");
  return value.get<bool>();
}

uint8_t Hotkey(const json& value, const std::string& where) {
  if (value.is_string() && value.get<std::string>().rfind("0x", 0) != 0) {
    const std::string text = value.get<std::string>();
    if (text.size() != 1 || text[0] < 0x20 || text[0] > 0x7E)
      throw SourceError(where,
                        "a hotkey text is one printable ASCII character; give other "
                        "hotkeys as their code, 0 to 255");
    return static_cast<uint8_t>(text[0]);
  }
  return static_cast<uint8_t>(NumberIn(value, where, 0, 255));
}

ordered_json HotkeyJson(uint8_t hotkey) {
  if (hotkey >= 0x20 && hotkey <= 0x7E) return std::string(1, static_cast<char>(hotkey));
  return hotkey;
}

std::string FieldTextFrom(const json& value, const std::string& where, size_t maxLength) {
  if (!value.is_string()) throw SourceError(where, "must be a text");
  std::string bytes;
  try {
    bytes = BytesFromText(value.get<std::string>());
  } catch (const TextError& error) {
    throw SourceError(where, "character " + std::to_string(error.character) + ": " + error.what);
  }
  if (bytes.find('\0') != std::string::npos) throw SourceError(where, "holds a NUL character");
  if (bytes.size() > maxLength)
    throw SourceError(where, "is " + std::to_string(bytes.size()) +
                                 " bytes long; the field holds " + std::to_string(maxLength) +
                                 " and its terminator");
  return bytes;
}

std::string Hex2(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string HexFlags(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

std::vector<uint8_t> BytesFromHex(const json& value, const std::string& where) {
  if (!value.is_string()) throw SourceError(where, "must be a text of hexadecimal digits");
  const std::string text = value.get<std::string>();
  if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw SourceError(where, "must be pairs of hexadecimal digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

ordered_json OtherBytesJson(std::span<const uint8_t> bytes, const std::vector<bool>& covered) {
  ordered_json runs = ordered_json::array();
  size_t i = 0;
  while (i < bytes.size()) {
    if (covered[i] || bytes[i] == 0) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < bytes.size() && !covered[i] && bytes[i] != 0) ++i;
    runs.push_back(ordered_json::array({start, HexBytes(bytes.subspan(start, i - start))}));
  }
  return runs;
}

void ApplyOtherBytes(const json& value, const std::string& where, std::span<uint8_t> bytes,
                     const std::vector<bool>& covered) {
  if (!value.is_array()) throw SourceError(where, "must be a list of [offset, \"hex\"]");
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    const json& run = value[i];
    if (!run.is_array() || run.size() != 2) throw SourceError(at, "must be [offset, \"hex\"]");
    const auto offset = static_cast<size_t>(
        NumberIn(run[0], at + "[0]", 0, static_cast<int64_t>(bytes.size()) - 1));
    const std::vector<uint8_t> runBytes = BytesFromHex(run[1], at + "[1]");
    if (offset + runBytes.size() > bytes.size())
      throw SourceError(at, "runs past byte " + std::to_string(bytes.size() - 1));
    for (size_t j = 0; j < runBytes.size(); ++j) {
      if (covered[offset + j])
        throw SourceError(at, "byte " + std::to_string(offset + j) + " belongs to a field");
      bytes[offset + j] = runBytes[j];
    }
  }
}

}  // namespace app::tools
