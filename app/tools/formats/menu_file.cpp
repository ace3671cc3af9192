#include "app/tools/formats/menu_file.h"

#include <algorithm>

#include "app/tools/formats/colour_words.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/json_source.h"

namespace app::tools {

using lightbar::ItemAccess;
using lightbar::MenuHeader;
using lightbar::MenuItem;
using lightbar::ReadLE16;
using lightbar::ReadLE32;
using lightbar::WriteLE16;
using lightbar::WriteLE32;

namespace {

constexpr size_t kHalfHoursPerDay = 48;
constexpr size_t kBytesPerDay = 6;
constexpr int64_t kNodes = ItemAccess::kBarredNodesSize * 8;

// A text field covers its characters and, when it has room, the terminator.
void CoverText(std::vector<bool>& covered, size_t at, size_t width, size_t length) {
  std::fill_n(covered.begin() + static_cast<long>(at), std::min(width, length + 1), true);
}

std::vector<bool> HeaderFields(const MenuHeader& header) {
  std::vector<bool> covered(MenuHeader::kSize, false);
  CoverText(covered, MenuHeader::kPrompt, MenuHeader::kPromptSize, header.prompt().size());
  covered[MenuHeader::kPromptColour] = covered[MenuHeader::kPromptHighlightColour] = true;
  return covered;
}

std::vector<bool> ItemFields(const MenuItem& item) {
  std::vector<bool> covered(MenuItem::kSize, false);
  CoverText(covered, MenuItem::kText, MenuItem::kTextSize, item.text().size());
  covered[MenuItem::kHotkey] = true;
  const auto access = [&](size_t offset, size_t width) {
    std::fill_n(covered.begin() + static_cast<long>(MenuItem::kAccess + offset), width, true);
  };
  access(ItemAccess::kMinLevel, ItemAccess::kTimeFrame + ItemAccess::kTimeFrameSize);
  access(ItemAccess::kMinSpeed, ItemAccess::kSize - ItemAccess::kMinSpeed);
  return covered;
}

ordered_json TimeFrameJson(std::span<const uint8_t, ItemAccess::kTimeFrameSize> frame) {
  ordered_json days;
  for (size_t day = 0; day < 7; ++day) {
    std::string halfHours;
    for (size_t h = 0; h < kHalfHoursPerDay; ++h)
      halfHours += (frame[day * kBytesPerDay + h / 8] >> (h % 8)) & 1 ? '#' : '.';
    days[kDayKeys[day]] = halfHours;
  }
  return days;
}

ordered_json AccessJson(const ItemAccess& a) {
  ordered_json out = ordered_json::object();
  const auto number = [&](const char* key, uint32_t value) {
    if (value != 0) out[key] = value;
  };
  number("minLevel", a.minLevel());
  number("maxLevel", a.maxLevel());
  if (a.requiredFlags() != 0) out["requiredFlags"] = HexFlags(a.requiredFlags());
  if (a.forbiddenFlags() != 0) out["forbiddenFlags"] = HexFlags(a.forbiddenFlags());
  number("minAge", a.minAge());
  number("maxAge", a.maxAge());
  number("sex", a.sex());
  number("minValueA", a.minValueA());
  number("minValueB", a.minValueB());
  if (!AlwaysOpen(a.timeFrame())) out["timeFrame"] = TimeFrameJson(a.timeFrame());
  number("minSpeed", a.minSpeed());
  number("maxSpeed", a.maxSpeed());
  ordered_json nodes = ordered_json::array();
  for (int64_t node = 1; node <= kNodes; ++node) {
    const auto k = static_cast<size_t>(node - 1);
    if ((a.barredNodes()[k / 8] >> (k % 8)) & 1) nodes.push_back(node);
  }
  if (!nodes.empty()) out["barredNodes"] = std::move(nodes);
  return out;
}

// Fills the access block at `bytes` from a source; absent fields set no limit.
void AccessFromJson(const json& source, const std::string& where, std::span<uint8_t> bytes) {
  CheckObject(source, where,
              {"minLevel", "maxLevel", "requiredFlags", "forbiddenFlags", "minAge", "maxAge", "sex",
               "minValueA", "minValueB", "timeFrame", "minSpeed", "maxSpeed", "barredNodes"});
  const auto field = [&](const char* key, int64_t max) -> int64_t {
    return source.contains(key) ? NumberIn(source[key], where + "." + key, 0, max) : 0;
  };
  WriteLE16(bytes, ItemAccess::kMinLevel, static_cast<uint16_t>(field("minLevel", 0xFFFF)));
  WriteLE16(bytes, ItemAccess::kMaxLevel, static_cast<uint16_t>(field("maxLevel", 0xFFFF)));
  WriteLE32(bytes, ItemAccess::kRequiredFlags,
            static_cast<uint32_t>(field("requiredFlags", 0xFFFFFFFF)));
  WriteLE32(bytes, ItemAccess::kForbiddenFlags,
            static_cast<uint32_t>(field("forbiddenFlags", 0xFFFFFFFF)));
  bytes[ItemAccess::kMinAge] = static_cast<uint8_t>(field("minAge", 255));
  bytes[ItemAccess::kMaxAge] = static_cast<uint8_t>(field("maxAge", 255));
  bytes[ItemAccess::kSex] = static_cast<uint8_t>(field("sex", 255));
  WriteLE16(bytes, ItemAccess::kMinValueA, static_cast<uint16_t>(field("minValueA", 0xFFFF)));
  WriteLE16(bytes, ItemAccess::kMinValueB, static_cast<uint16_t>(field("minValueB", 0xFFFF)));
  WriteLE32(bytes, ItemAccess::kMinSpeed, static_cast<uint32_t>(field("minSpeed", 0xFFFFFFFF)));
  WriteLE32(bytes, ItemAccess::kMaxSpeed, static_cast<uint32_t>(field("maxSpeed", 0xFFFFFFFF)));

  auto frame = bytes.subspan(ItemAccess::kTimeFrame, ItemAccess::kTimeFrameSize);
  std::fill(frame.begin(), frame.end(), uint8_t{0xFF});
  if (source.contains("timeFrame")) {
    const std::string at = where + ".timeFrame";
    const auto& days = source["timeFrame"];
    CheckObject(days, at, {"mon", "tue", "wed", "thu", "fri", "sat", "sun"});
    for (size_t day = 0; day < 7; ++day) {
      if (!days.contains(kDayKeys[day])) continue;
      const std::string dayAt = at + "." + kDayKeys[day];
      const auto& value = days[kDayKeys[day]];
      if (!value.is_string() || value.get<std::string>().size() != kHalfHoursPerDay ||
          value.get<std::string>().find_first_not_of("#.") != std::string::npos)
        throw SourceError(dayAt,
                          "must be 48 characters, one a half hour from 00:00: '#' allowed, "
                          "'.' not");
      const std::string halfHours = value.get<std::string>();
      for (size_t h = 0; h < kHalfHoursPerDay; ++h) {
        uint8_t& byte = frame[day * kBytesPerDay + h / 8];
        const auto bit = static_cast<uint8_t>(1u << (h % 8));
        byte = halfHours[h] == '#' ? static_cast<uint8_t>(byte | bit)
                                   : static_cast<uint8_t>(byte & ~bit);
      }
    }
  }
  if (source.contains("barredNodes")) {
    const std::string at = where + ".barredNodes";
    const auto& nodes = source["barredNodes"];
    if (!nodes.is_array()) throw SourceError(at, "must be a list of node numbers");
    for (size_t i = 0; i < nodes.size(); ++i) {
      const auto k = static_cast<size_t>(
          NumberIn(nodes[i], at + "[" + std::to_string(i) + "]", 1, kNodes) - 1);
      bytes[ItemAccess::kBarredNodes + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    }
  }
}

std::string SourceText(const json& source, const char* key, const std::string& where,
                       size_t width) {
  if (!source.contains(key)) return {};
  return FieldTextFrom(source[key], where, width - 1);
}

}  // namespace

bool AlwaysOpen(std::span<const uint8_t, ItemAccess::kTimeFrameSize> timeFrame) {
  return std::all_of(timeFrame.begin(), timeFrame.end(), [](uint8_t b) { return b == 0xFF; });
}

MenuFile MenuFile::FromBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
  if (bytes.size() < MenuHeader::kSize)
    throw Failure(path + ": truncated at byte " + std::to_string(bytes.size()) + ": a menu file " +
                  "starts with a header of " + std::to_string(MenuHeader::kSize) + " bytes");
  MenuFile file;
  std::copy_n(bytes.begin(), MenuHeader::kSize, file.header.bytes.begin());
  const size_t count = lightbar::MenuItemCount(bytes.size());
  file.items.resize(count);
  for (size_t i = 0; i < count; ++i)
    std::copy_n(bytes.begin() + static_cast<long>(MenuHeader::kSize + i * MenuItem::kSize),
                MenuItem::kSize, file.items[i].bytes.begin());
  file.trailing.assign(
      bytes.begin() + static_cast<long>(MenuHeader::kSize + count * MenuItem::kSize), bytes.end());
  return file;
}

MenuFile ReadMenuFile(const std::string& path) {
  return MenuFile::FromBytes(ReadFileBytes(path), path);
}

std::vector<uint8_t> MenuFile::bytes() const {
  std::vector<uint8_t> out(header.bytes.begin(), header.bytes.end());
  for (const auto& item : items) out.insert(out.end(), item.bytes.begin(), item.bytes.end());
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

ordered_json MenuFile::toJson() const {
  ordered_json out;
  out["prompt"] = TextFromBytes(header.prompt());
  out["promptColour"] = MenuColourJson(header.promptColour());
  out["promptHighlightColour"] = MenuColourJson(header.promptHighlightColour());
  if (ordered_json other = OtherBytesJson(header.bytes, HeaderFields(header)); !other.empty())
    out["otherBytes"] = std::move(other);
  ordered_json list = ordered_json::array();
  for (const auto& item : items) {
    ordered_json entry;
    entry["hotkey"] = HotkeyJson(item.hotkey());
    entry["text"] = TextFromBytes(item.text());
    if (ordered_json access = AccessJson(item.access()); !access.empty())
      entry["access"] = std::move(access);
    if (ordered_json other = OtherBytesJson(item.bytes, ItemFields(item)); !other.empty())
      entry["otherBytes"] = std::move(other);
    list.push_back(std::move(entry));
  }
  out["items"] = std::move(list);
  if (!trailing.empty()) out["trailing"] = HexBytes(trailing);
  return out;
}

MenuFile MenuFile::FromJson(const json& source) {
  CheckObject(
      source, "the source",
      {"prompt", "promptColour", "promptHighlightColour", "otherBytes", "items", "trailing"});
  MenuFile file;
  auto& header = file.header.bytes;
  const std::string prompt = SourceText(source, "prompt", "prompt", MenuHeader::kPromptSize);
  std::copy(prompt.begin(), prompt.end(), header.begin() + MenuHeader::kPrompt);
  for (const auto& [key, at] :
       {std::pair{"promptColour", MenuHeader::kPromptColour},
        std::pair{"promptHighlightColour", MenuHeader::kPromptHighlightColour}})
    if (source.contains(key)) header[at] = MenuColourFromJson(source[key], key);
  if (source.contains("otherBytes"))
    ApplyOtherBytes(source["otherBytes"], "otherBytes", header, HeaderFields(file.header));

  if (!source.contains("items") || !source["items"].is_array())
    throw SourceError("items", "must be a list of items");
  const auto& list = source["items"];
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = "items[" + std::to_string(i) + "]";
    const auto& entry = list[i];
    CheckObject(entry, where, {"hotkey", "text", "access", "otherBytes"});
    if (!entry.contains("hotkey")) throw SourceError(where, "has no hotkey");
    MenuItem item;
    item.bytes[MenuItem::kHotkey] = Hotkey(entry["hotkey"], where + ".hotkey");
    const std::string text = SourceText(entry, "text", where + ".text", MenuItem::kTextSize);
    std::copy(text.begin(), text.end(), item.bytes.begin() + MenuItem::kText);
    AccessFromJson(entry.contains("access") ? entry["access"] : json::object(), where + ".access",
                   std::span<uint8_t>(item.bytes).subspan(MenuItem::kAccess, ItemAccess::kSize));
    if (entry.contains("otherBytes"))
      ApplyOtherBytes(entry["otherBytes"], where + ".otherBytes", item.bytes, ItemFields(item));
    file.items.push_back(item);
  }
  if (source.contains("trailing")) {
    file.trailing = BytesFromHex(source["trailing"], "trailing");
    if (file.trailing.size() >= MenuItem::kSize)
      throw SourceError("trailing", "holds a whole item or more; give it as an item");
  }
  return file;
}

}  // namespace app::tools
