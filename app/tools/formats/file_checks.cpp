/*
 * Decides from the raw bytes whether a file can be a menu or highlight file before a command works
 * on it. ReadCheckedFile reads the bytes, picks the checker by kind and prints the warnings it
 * returns. What makes a file unusable is thrown as Failure; leftover bytes after the last whole
 * item or record only give a warning. Both checkers look for signs of an ANSI screen first, so
 * that such a file is named as what it is and not reported as a damaged one.
 */
#include "app/tools/formats/file_checks.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "app/tools/formats/file_io.h"
#include "app/tools/formats/glm_file.h"
#include "module/contract/records.h"

namespace app::tools {

namespace {

using lightbar::MenuHeader;
using lightbar::MenuItem;

constexpr size_t kSauceSize = 128;

// The range must lie within bytes: the callers check the file's size, or count whole items, before
// they ask.
bool HasNul(const std::vector<uint8_t>& bytes, size_t at, size_t width) {
  const auto begin = bytes.begin() + static_cast<long>(at);
  return std::find(begin, begin + static_cast<long>(width), 0) != begin + static_cast<long>(width);
}

// at is the offset of the first leftover byte, and count how many follow from there to the end.
std::string Tail(size_t count, size_t at, const char* what) {
  return std::to_string(count) + " bytes after the last whole " + what + " (from byte " +
         std::to_string(at) + "): a partial " + what + ", which the module ignores";
}

}  // namespace

std::string ScreenFileSign(const std::vector<uint8_t>& bytes, size_t start) {
  // The record is the last 128 bytes of the file, so a shorter file cannot hold one and must not
  // be compared.
  if (bytes.size() >= kSauceSize &&
      std::memcmp(bytes.data() + bytes.size() - kSauceSize, "SAUCE00", 7) == 0)
    return "it ends in a SAUCE record";
  // The pair must lie wholly within the first start bytes. i + 1 is compared, not start - 1,
  // because start is 0 for an empty file and would wrap.
  start = std::min(bytes.size(), start);
  for (size_t i = 0; i + 1 < start; ++i)
    if (bytes[i] == 0x1B && bytes[i + 1] == '[') return "it starts with an ANSI escape sequence";
  return {};
}

std::vector<std::string> CheckMenuFileBytes(const std::vector<uint8_t>& bytes,
                                            const std::string& path) {
  if (const std::string sign = ScreenFileSign(bytes, MenuHeader::kPrompt); !sign.empty())
    throw Failure(path + ": an ANSI screen, not a menu file: " + sign);
  // This must come before the prompt check, which reads the header's bytes.
  if (bytes.size() < MenuHeader::kSize)
    throw Failure(path + ": truncated at byte " + std::to_string(bytes.size()) +
                  ": a menu file starts with a header of " + std::to_string(MenuHeader::kSize) +
                  " bytes");
  // Prompt and item texts must end in a NUL within their fields; this tells other files from
  // menus, and a text without one would run on into the bytes that follow.
  if (!HasNul(bytes, MenuHeader::kPrompt, MenuHeader::kPromptSize))
    throw Failure(path + ": not a menu file: the prompt at byte " +
                  std::to_string(MenuHeader::kPrompt) + " does not end within its " +
                  std::to_string(MenuHeader::kPromptSize) + " bytes");
  const size_t count = lightbar::MenuItemCount(bytes.size());
  for (size_t i = 0; i < count; ++i) {
    const size_t at = MenuHeader::kSize + i * MenuItem::kSize;
    if (!HasNul(bytes, at + MenuItem::kText, MenuItem::kTextSize))
      throw Failure(path + ": not a menu file: the text of item #" + std::to_string(i + 1) +
                    " (byte " + std::to_string(at + MenuItem::kText) +
                    ") does not end within its " + std::to_string(MenuItem::kTextSize) + " bytes");
  }
  // The header plus the whole items; anything beyond is too short to be another item.
  const size_t whole = MenuHeader::kSize + count * MenuItem::kSize;
  if (bytes.size() > whole) return {Tail(bytes.size() - whole, whole, "item")};
  return {};
}

std::vector<std::string> CheckGlmFileBytes(const std::vector<uint8_t>& bytes,
                                           const std::string& path) {
  if (const std::string sign = ScreenFileSign(bytes); !sign.empty())
    throw Failure(path + ": an ANSI screen, not a highlight file: " + sign);
  const GlmSize size{bytes.size()};
  // Highlight records get no check of their contents, only of the file's length.
  if (size.tooLong())
    throw Failure(path + ": " + std::to_string(size.bytes) +
                  " bytes: a highlight file holds at most " + std::to_string(kMaxGlmRecords) +
                  " records (" + std::to_string(kMaxGlmBytes) +
                  " bytes); the module reads only those");
  if (size.tailBytes() > 0) return {Tail(size.tailBytes(), size.wholeBytes(), "record")};
  return {};
}

// Any kind other than "menu" is checked as a highlight file. Warnings go to standard error, so
// they do not mix with a listing on standard output.
std::vector<uint8_t> ReadCheckedFile(const std::string& path, const std::string& kind,
                                     const std::string& command) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  const std::vector<std::string> warnings =
      kind == "menu" ? CheckMenuFileBytes(bytes, path) : CheckGlmFileBytes(bytes, path);
  for (const std::string& warning : warnings)
    std::cerr << "lightbar " << command << ": warning: " << path << ": " << warning << "\n";
  return bytes;
}

}  // namespace app::tools
