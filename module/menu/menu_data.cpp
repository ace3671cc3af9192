#include "module/menu/menu_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include <fcntl.h>

#include "module/contract/regular_file.h"
#include "module/menu/item_text.h"

namespace lightbar {

namespace {
// The highlight file is held in one block of at most 65,535 bytes: 511 records.
constexpr uint64_t kHighlightBlockLimit = 0xFFFF;

// The size of an ordinary file of this name, as a directory search gives it.
std::optional<uint64_t> FindFile(const std::string& name) {
  struct stat info = {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

// One read of at most bytes.size() bytes; what the file does not give stays as it was.
void ReadBlock(std::FILE* file, std::span<uint8_t> bytes) {
  if (!bytes.empty()) (void)std::fread(bytes.data(), 1, bytes.size(), file);
}

// The header, then the items in one read; `items` is this file's own part of the array.
void ReadMenuFile(const std::string& name, std::span<uint8_t, MenuHeader::kSize> header,
                  std::span<MenuItem> items) {
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(items.size() * MenuItem::kSize, 0);
  } catch (const std::bad_alloc&) {
    bytes.clear();  // the header is still read; the items stay zero
  }
  std::FILE* file = OpenRegularStream(name, O_RDONLY, "rb");
  if (!file) return;
  ReadBlock(file, header);
  ReadBlock(file, bytes);
  std::fclose(file);
  for (size_t i = 0; i < bytes.size() / MenuItem::kSize; ++i)
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * MenuItem::kSize), MenuItem::kSize,
                items[i].bytes.begin());
}

void ReadHighlightFile(const std::string& name, MenuLoad& load) {
  const std::optional<uint64_t> size = FindFile(name);
  load.highlightsLoaded = size.has_value();
  if (!size) return;
  const auto blockSize = static_cast<size_t>(std::min(*size, kHighlightBlockLimit));
  const size_t count = blockSize / HighlightRecord::kSize;
  std::vector<uint8_t> block;
  try {
    block.assign(blockSize, 0);
    load.records.reserve(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (std::FILE* file = OpenRegularStream(name, O_RDONLY, "rb")) {
    ReadBlock(file, block);
    std::fclose(file);
  }
  for (size_t i = 0; i < count; ++i)
    load.records.push_back(
        HighlightRecord::FromBytes(std::span<const uint8_t, HighlightRecord::kSize>(
            block.data() + i * HighlightRecord::kSize, HighlightRecord::kSize)));
  load.recordCount = static_cast<int16_t>(count);
}

int8_t Add8(int8_t value, uint8_t offset) {
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(value) + offset));
}

// Relative corners become screen positions: the anchor of the first item with the hotkey.
void ResolveRelativeRecords(const LocalScreen& screen, MenuLoad& load) {
  for (HighlightRecord& record : load.records) {
    if (record.relative == 0) continue;
    ScreenAnchor anchor;
    const auto item = std::find_if(load.items.begin(), load.items.end(),
                                   [&](const MenuItem& i) { return i.hotkey() == record.hotkey; });
    if (item != load.items.end()) anchor = LocateItemText(screen, item->text());
    record.relative = 0;
    record.col1 = Add8(record.col1, anchor.col);
    record.row1 = Add8(record.row1, anchor.row);
    record.col2 = Add8(record.col2, anchor.col);
    record.row2 = Add8(record.row2, anchor.row);
  }
}
}  // namespace

HotkeyList LoadMenuData(const LocalScreen& screen, const std::string& highlightFileName,
                        MenuHeader& header, MenuLoad& load) {
  load = MenuLoad{};
  header = MenuHeader{};  // a menu file that cannot be read leaves an empty prompt
  const std::string directory = HostMenuDirectory();
  const std::string globalName = directory + "GLOBAL.PBM";
  size_t globalCount = MenuItemCount(FindFile(globalName).value_or(0));
  const std::string menuName = directory + HostCurrentMenuName() + ".PBM";
  size_t menuCount = MenuItemCount(FindFile(menuName).value_or(0));

  ReadHighlightFile(highlightFileName, load);

  HotkeyList list;
  try {
    list.reserve(menuCount + globalCount + 3);
    load.items.resize(menuCount + globalCount);
  } catch (const std::bad_alloc&) {
    load.items.clear();
    menuCount = globalCount = 0;
  }
  const std::span<MenuItem> items(load.items);
  ReadMenuFile(menuName, header.bytes, items.first(menuCount));
  std::array<uint8_t, MenuHeader::kSize> globalHeader = {};
  ReadMenuFile(globalName, globalHeader, items.subspan(menuCount, globalCount));

  load.hotkeyCount = 0;
  ResolveRelativeRecords(screen, load);
  for (const MenuItem& item : load.items) {
    if (item.hotkey() < 0x20 || !IsItemAccessible(item.access())) continue;
    list += static_cast<char>(item.hotkey());
    ++load.hotkeyCount;
  }
  list += kNormalTail;
  return list;
}

}  // namespace lightbar
