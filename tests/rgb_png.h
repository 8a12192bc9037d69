// A PNG file read as 8-bit RGB, for tests that compare screens and
// pictures.
#pragma once
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testpng {

struct RgbImage {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;  // three bytes a pixel, row by row; empty when the file could not be read
};

inline RgbImage ReadRgb(const std::filesystem::path& path) {
  RgbImage out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string name = path.string();  // a wide string on Windows
  if (!png_image_begin_read_from_file(&image, name.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return out;
  out.width = image.width;
  out.height = image.height;
  out.rgb = std::move(rgb);
  return out;
}

}  // namespace testpng
