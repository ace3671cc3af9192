#include "fuzz/support/check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    : MemorySnapshot(machine, {0, pc::kMemorySize}) {}

MemorySnapshot MemorySnapshot::NearScreen(const pc::Machine& machine) {
  return MemorySnapshot(machine, {kBda, kVideo + 0x10000});
}

MemorySnapshot::MemorySnapshot(const pc::Machine& machine, Range watched) : watched_(watched) {
  const auto all = All(machine);
  bytes_.assign(all.begin() + watched.from, all.begin() + watched.to);
  screenEnd_ = kVideo + static_cast<uint32_t>(machine.screen.cols() * machine.screen.rows() * 2);
}

std::optional<uint32_t> MemorySnapshot::strayWrite(const pc::Machine& machine) const {
  const auto now = All(machine).subspan(watched_.from, watched_.to - watched_.from);
  // The parts a call may change, in address order.
  const Range allowed[] = {
      {kBda + pc::bda::kKeyboardHead, kBda + pc::bda::kKeyboardRing + 32},
      {kBda + pc::bda::kCursorTable, kBda + pc::bda::kCursorTable + 16},
      {kVideo, screenEnd_},
  };
  uint32_t from = watched_.from;
  auto compare = [&](uint32_t to) -> std::optional<uint32_t> {
    to = std::min(to, watched_.to);
    if (to <= from) return std::nullopt;
    const size_t at = from - watched_.from;
    if (std::memcmp(now.data() + at, bytes_.data() + at, to - from) != 0)
      for (uint32_t i = from; i < to; ++i)
        if (now[i - watched_.from] != bytes_[i - watched_.from]) return i;
    return std::nullopt;
  };
  for (const Range& part : allowed) {
    if (auto at = compare(part.from)) return at;
    from = std::max(from, part.to);
  }
  return compare(watched_.to);
}

std::optional<uint32_t> MemorySnapshot::firstChange(const pc::Machine& machine) const {
  const auto now = All(machine).subspan(watched_.from, watched_.to - watched_.from);
  if (std::memcmp(now.data(), bytes_.data(), bytes_.size()) == 0) return std::nullopt;
  for (uint32_t i = 0; i < bytes_.size(); ++i)
    if (now[i] != bytes_[i]) return watched_.from + i;
  return std::nullopt;
}

}  // namespace fuzz
