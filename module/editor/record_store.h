// Writing block definitions to the menu's highlight file, one whole record at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "module/contract/records.h"
#include "module/menu/item_text.h"
#include "module/screen/local_screen.h"

namespace lightbar {

enum class ColourStep { Down, Up };

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The menu's highlight file, open for reading and writing; closed with the object.
struct HighlightFileHandle {
  std::unique_ptr<std::FILE, FileCloser> file;  // null: it could not be opened or created
  long size = 0;
  bool holdsRecords() const { return file && size > 0; }
};

// Opens the file for update when it exists, else creates it empty; positioned at its start.
HighlightFileHandle OpenHighlightFile();

void WriteBlockRecord(const LocalScreen& screen, uint8_t hotkey, bool editRelative,
                      ScreenAnchor editAnchor, ScreenPos blockStart, ScreenPos blockEnd,
                      uint8_t& currentColour);
void StepRecordColour(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey,
                      ColourStep step);
void DeleteBlockRecord(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey);

}  // namespace lightbar
