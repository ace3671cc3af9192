/*
 * Builds an animated PNG in memory from raw RGB frames and writes it out in one go. EncodeApng
 * checks the frames, then appends the signature and the chunks in the order the format asks for:
 * header, animation control, the frames, end. Chunk wraps each block with its length and CRC, and
 * ImageData compresses each frame as a zlib stream of its own. One sequence counter runs through
 * the frame chunks, so they must be appended in playing order.
 */
#include "app/tools/preview/apng_writer.h"

#include <zlib.h>

#include "app/tools/formats/file_io.h"

namespace app::tools {

namespace {

// Highest byte first, as PNG stores its numbers: 1000 becomes 00 00 03 E8.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Length, type, data, and the CRC of type and data.
void Chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  // The length counts the data alone, without the type or the CRC.
  Put32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, so the CRC below starts at the type.
  const size_t start = out.size();
  // The array of five includes the literal's closing zero, which must not go into the file.
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

// The scanlines, each with filter type 0 (none), deflated.
std::vector<uint8_t> ImageData(int width, int height, const std::vector<uint8_t>& rgb) {
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> raw;
  // One byte more per row for the filter type: a 2 x 2 picture has a stride of 6 and needs 14
  // bytes.
  raw.reserve((stride + 1) * static_cast<size_t>(height));
  for (size_t row = 0; row < static_cast<size_t>(height); ++row) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<long>(row * stride),
               rgb.begin() + static_cast<long>((row + 1) * stride));
  }
  // Holds the room in the buffer on the way into compress2 and the bytes used on the way out,
  // hence the second resize.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw Failure("cannot compress a frame of the picture");
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeApng(int width, int height,
                                const std::vector<std::vector<uint8_t>>& frames, int delayMs) {
  // Bytes in a frame, three per pixel: 2 x 2 gives 12. ImageData copies rows without checking, so
  // frames of another size must be refused before it runs.
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  if (frames.empty()) throw Failure("an animation needs at least one frame");
  for (const auto& frame : frames)
    if (frame.size() != pixels) throw Failure("a frame of the animation has the wrong size");

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive, no interlace
  Chunk(out, "IHDR", header);
  // Stands before the first IDAT, as APNG requires, and its count must match the fcTL chunks
  // written below.
  std::vector<uint8_t> control;
  Put32(control, static_cast<uint32_t>(frames.size()));
  Put32(control, 0);  // repeat for ever
  Chunk(out, "acTL", control);

  // Shared by fcTL and fdAT; IDAT carries no number. Three frames give fcTL 0, IDAT, fcTL 1, fdAT
  // 2, fcTL 3, fdAT 4.
  uint32_t sequence = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<uint8_t> frame;
    Put32(frame, sequence++);
    Put32(frame, static_cast<uint32_t>(width));
    Put32(frame, static_cast<uint32_t>(height));
    Put32(frame, 0);  // x offset
    Put32(frame, 0);  // y offset
    // The delay is a fraction of a second, delayMs over 1000. The field has 16 bits, so delayMs
    // must not pass 65535.
    Put16(frame, static_cast<uint16_t>(delayMs));
    Put16(frame, 1000);
    frame.push_back(0);  // dispose: none
    frame.push_back(0);  // blend: source
    Chunk(out, "fcTL", frame);
    const std::vector<uint8_t> data = ImageData(width, height, frames[i]);
    if (i == 0) {
      Chunk(out, "IDAT", data);  // the first frame is the default image as well
    } else {
      // An fdAT chunk is the compressed data with its sequence number in front.
      std::vector<uint8_t> numbered;
      Put32(numbered, sequence++);
      numbered.insert(numbered.end(), data.begin(), data.end());
      Chunk(out, "fdAT", numbered);
    }
  }
  Chunk(out, "IEND", {});
  return out;
}

void WriteApng(const std::string& path, int width, int height,
               const std::vector<std::vector<uint8_t>>& frames, int delayMs) {
  WriteFileBytes(path, EncodeApng(width, height, frames, delayMs));
}

}  // namespace app::tools
