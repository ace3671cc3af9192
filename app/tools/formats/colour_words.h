// Colours in words in the JSON sources: "yellow on blue" for a menu file's colour, "blue" for a
// highlight record's background. Reading takes words or numbers; writing gives words wherever
// they say the whole byte, and the number otherwise, so that show --json and make stay inverse.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace app::tools {

// A colour name as listings print it ("light blue"), or a synonym: "bright blue", "bright
// white", "bright black", "grey"/"gray" spellings. Nothing for an unknown name.
std::optional<int> ColourIndexFromName(std::string_view name);

// A menu file's colour byte from "FOREGROUND on BACKGROUND" (the PC attribute in words), or a
// number: the byte as stored. Throws SourceError naming `where`.
uint8_t MenuColourFromJson(const nlohmann::json& value, const std::string& where);
// The stored byte for a PC attribute with a background of 0 to 7 (bit 7 is dropped).
uint8_t MenuColourFromAttribute(uint8_t attribute);
// Words for a byte below 0x80 (the conversion drops bit 7), else "0x..".
nlohmann::ordered_json MenuColourJson(uint8_t stored);

// A highlight colour from a background name ("blue", or "on blue"), or a number: the byte.
uint8_t HighlightColourFromJson(const nlohmann::json& value, const std::string& where);
// Words when the low nibble is 0 (as the editor writes it), else "0x..".
nlohmann::ordered_json HighlightColourJson(uint8_t colour);

}  // namespace app::tools
