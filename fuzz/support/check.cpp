/*
 * Ends a run when a property fails, and finds bytes of the PC's memory that changed between two
 * moments. A snapshot copies its watched ranges when it is made; strayWrite and firstChange later
 * compare those copies with the live machine, so a change outside the watched ranges goes unseen.
 * Neither updates the copies, so both can be asked again against the same starting point.
 */
#include "fuzz/support/check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fuzz {

namespace {
constexpr uint32_t kBda = pc::LinearAddress(pc::bda::kSegment, 0);
constexpr uint32_t kVideo = pc::LinearAddress(pc::kVideoSegment, 0);

std::span<const uint8_t> All(const pc::Machine& machine) {
  return machine.memory.span(0, 0, pc::kMemorySize);
}
}  // namespace

void Fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("fuzz check failed: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

MemorySnapshot::MemorySnapshot(const pc::Machine& machine)
    : MemorySnapshot(machine, {{0, pc::kMemorySize}}) {}

MemorySnapshot MemorySnapshot::NearScreen(const pc::Machine& machine) {
  return MemorySnapshot(machine, {{kBda, kBda + 0x100}, {kVideo, kVideo + 0x10000}});
}

MemorySnapshot::MemorySnapshot(const pc::Machine& machine, std::vector<Range> watched)
    : watched_(std::move(watched)) {
  const auto all = All(machine);
  for (const Range& range : watched_)
    bytes_.emplace_back(all.begin() + range.from, all.begin() + range.to);
  // Two bytes a cell, so 80 by 25 allows 4000 bytes. The size is the one at the snapshot; a later
  // change of it does not move the limit.
  screenEnd_ = kVideo + static_cast<uint32_t>(machine.screen.cols() * machine.screen.rows() * 2);
}

std::optional<uint32_t> MemorySnapshot::strayWrite(const pc::Machine& machine) const {
  const auto now = All(machine);
  // The parts a call may change, in address order.
  const Range allowed[] = {
      {kBda + pc::bda::kKeyboardHead, kBda + pc::bda::kKeyboardRing + 32},
      {kBda + pc::bda::kCursorTable, kBda + pc::bda::kCursorTable + 16},
      {kVideo, screenEnd_},
      {pc::kMemorySize, pc::kMemorySize},
  };
  // Compares the gaps between the allowed parts. The empty part at the end of memory closes the
  // gap after the screen, which would otherwise be skipped.
  for (size_t w = 0; w < watched_.size(); ++w) {
    const Range range = watched_[w];
    const std::vector<uint8_t>& was = bytes_[w];
    uint32_t from = range.from;
    for (const Range& part : allowed) {
      const uint32_t to = std::min(part.from, range.to);
      // A part that starts at or before `from` leaves no gap; without this test the unsigned `to -
      // from` could wrap.
      if (to > from &&
          std::memcmp(now.data() + from, was.data() + (from - range.from), to - from) != 0)
        for (uint32_t at = from; at < to; ++at)
          if (now[at] != was[at - range.from]) return at;
      from = std::max(from, part.to);
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> MemorySnapshot::firstChange(const pc::Machine& machine) const {
  const auto now = All(machine);
  for (size_t w = 0; w < watched_.size(); ++w) {
    const Range range = watched_[w];
    const std::vector<uint8_t>& was = bytes_[w];
    if (std::memcmp(now.data() + range.from, was.data(), was.size()) == 0) continue;
    for (uint32_t at = range.from; at < range.to; ++at)
      if (now[at] != was[at - range.from]) return at;
  }
  return std::nullopt;
}

}  // namespace fuzz
