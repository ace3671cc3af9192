// A fuzzer's input read from the front: numbers, length-prefixed parts, and files described by
// a size and a pattern, so that a short input can stand for a file of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const uint8_t> data) : data_(data) {}

  bool empty() const { return at_ >= data_.size(); }
  // 0 once the input is used up.
  uint8_t byte();
  uint16_t u16();  // little-endian
  uint32_t u32();
  // At most `count` bytes.
  std::span<const uint8_t> take(size_t count);
  // A 16-bit length, then that many bytes (fewer when the input ends).
  std::span<const uint8_t> part();
  std::span<const uint8_t> rest() { return take(data_.size()); }

 private:
  std::span<const uint8_t> data_;
  size_t at_ = 0;
};

// A file of the menu directory as the input describes it.
enum class FileKind : uint8_t { Missing, File, Directory };

struct FileShape {
  FileKind kind = FileKind::Missing;
  std::vector<uint8_t> bytes;
};

// A kind byte (0: missing, 1: a directory, anything else: a file), a 32-bit size (cut to
// `maxSize`), then a part whose bytes are repeated to that size (zeros when it is empty).
FileShape ReadFileShape(FuzzInput& in, size_t maxSize);

}  // namespace fuzz
