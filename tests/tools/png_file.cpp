/*
 * Decodes a PNG file into rows of RGB bytes with libpng's simplified reader and turns its failures
 * into exceptions that name the file.
 */
#include "tools/png_file.h"

#include <png.h>

#include <stdexcept>

namespace test {

Picture ReadPng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error(path + ": " + image.message);
  // Must be set between the two libpng calls: the pixels are converted to this format, and
  // PNG_IMAGE_SIZE counts three bytes a pixel by it.
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error(path + ": " + image.message);
  }
  return picture;
}

}  // namespace test
