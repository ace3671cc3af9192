// Reading the JSON sources of `glm make` and `menu make`, and the canonical values that
// `show --json` prints, so that one is the other's inverse.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace app::tools {

using nlohmann::json;
using nlohmann::ordered_json;

// A wrong value in a source: where it stands ("items[2].hotkey") and what is wrong with it.
struct SourceError : std::runtime_error {
  SourceError(const std::string& where, const std::string& what)
      : std::runtime_error(where + ": " + what) {}
};

// `value` must be an object with no keys but these.
void CheckObject(const json& value, const std::string& where,
                 std::initializer_list<const char*> keys);
// An integer, or a hexadecimal text "0x..", between `min` and `max`.
int64_t NumberIn(const json& value, const std::string& where, int64_t min, int64_t max);
bool Flag(const json& value, const std::string& where);
// A hotkey: a one-character text of printable ASCII, or its code 0 to 255.
uint8_t Hotkey(const json& value, const std::string& where);
ordered_json HotkeyJson(uint8_t hotkey);
// A text stored in a fixed field, CP437 in the file and UTF-8 in the source; at most `maxLength`
// bytes and no NUL.
std::string FieldTextFrom(const json& value, const std::string& where, size_t maxLength);

std::string Hex2(uint8_t value);                       // "0x1E"
std::string HexFlags(uint32_t value);                  // "0x5"
std::string HexBytes(std::span<const uint8_t> bytes);  // "0a1b"
std::vector<uint8_t> BytesFromHex(const json& value, const std::string& where);

// Bytes that no field covers and that are not zero, as [[offset, "hex"], ...]: what a file holds
// beyond what the tools read, kept so that show --json and make give the file back.
ordered_json OtherBytesJson(std::span<const uint8_t> bytes, const std::vector<bool>& covered);
void ApplyOtherBytes(const json& value, const std::string& where, std::span<uint8_t> bytes,
                     const std::vector<bool>& covered);

}  // namespace app::tools
