// What the fuzz targets report when a property fails: a message, then abort, which libFuzzer
// counts as a crash and saves the input for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/host_console/console.h"
#include "pc/machine.h"

namespace fuzz {

[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(condition, ...) \
  do {                             \
    if (!(condition)) {            \
      ::fuzz::Fail(__VA_ARGS__);   \
    }                              \
  } while (0)

// The caller's line, dropped.
class NullLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t>) override {}
};

// The caller's line, kept.
class KeptLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> bytes_;
};

// The PC's memory at one moment. A screen's output may change only the cells of the screen,
// the BIOS cursor table and the keyboard ring with its pointers.
class MemorySnapshot {
 public:
  // Linear addresses [from, to).
  struct Range {
    uint32_t from = 0;
    uint32_t to = 0;
  };
  // The whole memory.
  explicit MemorySnapshot(const pc::Machine& machine);
  // Only where a screen's writes can land: the BIOS data area and the video segment.
  static MemorySnapshot NearScreen(const pc::Machine& machine);
  // The first linear address outside those parts whose byte has changed since.
  std::optional<uint32_t> strayWrite(const pc::Machine& machine) const;
  // The first linear address whose byte has changed since.
  std::optional<uint32_t> firstChange(const pc::Machine& machine) const;

 private:
  MemorySnapshot(const pc::Machine& machine, std::vector<Range> watched);
  std::vector<Range> watched_;               // in address order
  std::vector<std::vector<uint8_t>> bytes_;  // one for each watched range
  uint32_t screenEnd_ = 0;
};

}  // namespace fuzz
