#include "board/menu_files/menu_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include "module/contract/regular_file.h"

namespace board {

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path) {
  std::FILE* file = lightbar::OpenRegularStream(path, O_RDONLY, "rb");
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[8192];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

std::vector<lightbar::MenuItem> ReadMenuItems(const std::string& path) {
  std::vector<lightbar::MenuItem> items;
  const auto file = ReadRegularFile(path);
  if (!file) return items;
  const size_t count = lightbar::MenuItemCount(file->size());
  items.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const auto start = file->begin() + static_cast<long>(lightbar::MenuHeader::kSize +
                                                         i * lightbar::MenuItem::kSize);
    std::copy_n(start, lightbar::MenuItem::kSize, items[i].bytes.begin());
  }
  return items;
}

}  // namespace board
