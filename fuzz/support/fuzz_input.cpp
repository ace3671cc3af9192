/*
 * Decodes the input from front to back through one shared position, so the order of the reads
 * decides what each field gets. Running out is no error: numbers are filled with zero bytes and
 * parts come out shorter or empty.
 */
#include "fuzz/support/fuzz_input.h"

#include <algorithm>

namespace fuzz {

uint8_t FuzzInput::byte() {
  return empty() ? uint8_t{0} : data_[at_++];
}

uint16_t FuzzInput::u16() {
  // Read in its own statement, since the order of two calls within one expression is not fixed.
  const uint16_t low = byte();
  return static_cast<uint16_t>(low | (byte() << 8));
}

uint32_t FuzzInput::u32() {
  const uint32_t low = u16();
  return low | (static_cast<uint32_t>(u16()) << 16);
}

std::span<const uint8_t> FuzzInput::take(size_t count) {
  const size_t n = std::min(count, data_.size() - std::min(at_, data_.size()));
  const auto bytes = data_.subspan(std::min(at_, data_.size()), n);
  at_ += n;
  return bytes;
}

std::span<const uint8_t> FuzzInput::part() {
  return take(u16());
}

FileShape ReadFileShape(FuzzInput& in, size_t maxSize) {
  FileShape shape;
  const uint8_t kind = in.byte();
  shape.kind = kind == 0 ? FileKind::Missing : kind == 1 ? FileKind::Directory : FileKind::File;
  // Size and pattern are read for the other kinds too, so the kind byte does not shift the fields
  // after it.
  const size_t size = std::min<size_t>(in.u32(), maxSize);
  const std::span<const uint8_t> pattern = in.part();
  if (shape.kind != FileKind::File) return shape;
  shape.bytes.resize(size, 0);
  if (!pattern.empty())
    for (size_t i = 0; i < size; ++i) shape.bytes[i] = pattern[i % pattern.size()];
  return shape;
}

}  // namespace fuzz
