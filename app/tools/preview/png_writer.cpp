/*
 * Encodes raw RGB pixels with libpng's simplified interface, first in memory and then to the file,
 * so a picture that cannot be encoded leaves the path untouched.
 */
#include "app/tools/preview/png_writer.h"

#include <png.h>

#include "app/tools/formats/file_io.h"

namespace app::tools {

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer given, libpng just reports in `size` how much memory the picture needs.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    throw Failure(path + ": cannot encode the picture: " + image.message);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
    throw Failure(path + ": cannot encode the picture: " + image.message);
  // The second call sets `size` to the bytes written, which may be fewer.
  bytes.resize(size);
  WriteFileBytes(path, bytes);
}

}  // namespace app::tools
