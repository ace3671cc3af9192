#include "tools/png_file.h"

#include <dlfcn.h>
#include <png.h>

#include <stdexcept>

namespace test {

namespace {

// The test binary does not link libpng; the library is opened at run time instead.
struct Libpng {
  decltype(&png_image_begin_read_from_file) beginRead = nullptr;
  decltype(&png_image_finish_read) finishRead = nullptr;
  decltype(&png_image_free) free = nullptr;

  static const Libpng& Get() {
    static const Libpng library = [] {
      void* handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
      if (!handle) throw std::runtime_error(std::string("cannot open libpng: ") + dlerror());
      Libpng l;
      l.beginRead =
          reinterpret_cast<decltype(l.beginRead)>(dlsym(handle, "png_image_begin_read_from_file"));
      l.finishRead =
          reinterpret_cast<decltype(l.finishRead)>(dlsym(handle, "png_image_finish_read"));
      l.free = reinterpret_cast<decltype(l.free)>(dlsym(handle, "png_image_free"));
      if (!l.beginRead || !l.finishRead || !l.free)
        throw std::runtime_error("libpng lacks its reader");
      return l;
    }();
    return library;
  }
};

}  // namespace

Picture ReadPng(const std::string& path) {
  const Libpng& png = Libpng::Get();
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png.beginRead(&image, path.c_str())) throw std::runtime_error(path + ": " + image.message);
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png.finishRead(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    png.free(&image);
    throw std::runtime_error(path + ": " + image.message);
  }
  return picture;
}

}  // namespace test
