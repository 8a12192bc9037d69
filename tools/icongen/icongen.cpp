// icongen: the reader's application icon, cut from a picture.
//
//   icongen PICTURE.png X Y SIDE SIZE OUT.png [--maskable]
//
// Takes the square of SIDE pixels at (X, Y) of the picture (the build gives
// it the sample issue's title letter over the sky as picgen draws it at 512
// pixels, the whole of it) and scales it to SIZE x SIZE: an area average
// when shrinking, bilinear when growing. The corners are rounded off,
// transparent, so that the icon sits well on any desktop.
//
// --maskable draws the icon a launcher cuts its own shape from (a web
// application's "maskable" icon): opaque and square, with the drawing
// inside the safe zone that every such shape keeps, the circle of 80% of the
// side. The square taken from the picture stands in the middle at 68% of the
// side, faded at the circle's edge into the colour of that square's own
// border (the sky), which fills the rest.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  float At(int x, int y, int c) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return rgba[(static_cast<size_t>(y) * width + x) * 4 + c];
  }
};

bool Read(const char* path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

bool Write(const char* path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path, 0, image.rgba.data(), 0, nullptr) != 0;
}

// One output pixel's colour from the square [x0, x0 + side) x [y0, y0 + side).
void Sample(const Image& in, double x0, double y0, double side, int size, int ox, int oy, float out[4]) {
  double step = side / size;
  if (step >= 1) {  // the average of the source pixels under it
    int ax = static_cast<int>(std::floor(x0 + ox * step)), bx = static_cast<int>(std::floor(x0 + (ox + 1) * step));
    int ay = static_cast<int>(std::floor(y0 + oy * step)), by = static_cast<int>(std::floor(y0 + (oy + 1) * step));
    bx = std::max(bx, ax + 1);
    by = std::max(by, ay + 1);
    for (int c = 0; c < 4; c++) {
      double sum = 0;
      for (int y = ay; y < by; y++)
        for (int x = ax; x < bx; x++) sum += in.At(x, y, c);
      out[c] = static_cast<float>(sum / ((bx - ax) * (by - ay)));
    }
    return;
  }
  double sx = x0 + (ox + 0.5) * step - 0.5, sy = y0 + (oy + 0.5) * step - 0.5;
  int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
  double fx = sx - ix, fy = sy - iy;
  for (int c = 0; c < 4; c++) {
    double top = in.At(ix, iy, c) * (1 - fx) + in.At(ix + 1, iy, c) * fx;
    double bottom = in.At(ix, iy + 1, c) * (1 - fx) + in.At(ix + 1, iy + 1, c) * fx;
    out[c] = static_cast<float>(top * (1 - fy) + bottom * fy);
  }
}

// The mean colour of the outermost pixels of the square [x0, x0 + side).
void BorderColour(const Image& in, double x0, double y0, double side, float out[4]) {
  int ax = static_cast<int>(std::floor(x0)), ay = static_cast<int>(std::floor(y0));
  int last = static_cast<int>(std::ceil(side)) - 1;
  double sum[4] = {};
  int count = 0;
  for (int y = 0; y <= last; y++) {
    for (int x = 0; x <= last; x++) {
      if (x != 0 && x != last && y != 0 && y != last) continue;
      for (int c = 0; c < 4; c++) sum[c] += in.At(ax + x, ay + y, c);
      count++;
    }
  }
  for (int c = 0; c < 4; c++) out[c] = static_cast<float>(sum[c] / count);
}

// Shares of the icon's side: the picture's square, the safe zone's radius,
// and how far inside the edges of both the fade into the border colour
// starts.
constexpr double kMaskableDrawing = 0.68;
constexpr double kSafeRadius = 0.40;
constexpr double kFade = 0.04;

void DrawMaskable(const Image& in, double x0, double y0, double side, Image& out) {
  int size = out.width;
  float fill[4];
  BorderColour(in, x0, y0, side, fill);
  // The whole icon as a square of the picture around the same middle; only
  // its middle part, the square asked for, shows.
  double whole = side / kMaskableDrawing;
  double wx = x0 + side / 2 - whole / 2, wy = y0 + side / 2 - whole / 2;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
      double inside =
          std::min(kSafeRadius - std::hypot(dx, dy), kMaskableDrawing / 2 - std::max(std::abs(dx), std::abs(dy)));
      double shown = std::clamp(inside / kFade, 0.0, 1.0);
      float px[4] = {0, 0, 0, 0};
      if (shown > 0) Sample(in, wx, wy, whole, size, x, y, px);
      unsigned char* o = &out.rgba[(static_cast<size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; c++) {
        double v = px[c] * shown + fill[c] * (1 - shown);
        o[c] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0)));
      }
      o[3] = 255;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool maskable = argc == 8 && std::string(argv[7]) == "--maskable";
  if (argc != 7 && !maskable) {
    std::fprintf(stderr, "usage: icongen PICTURE.png X Y SIDE SIZE OUT.png [--maskable]\n");
    return 2;
  }
  Image in;
  if (!Read(argv[1], in)) {
    std::fprintf(stderr, "icongen: cannot read %s\n", argv[1]);
    return 1;
  }
  double x0 = std::atof(argv[2]), y0 = std::atof(argv[3]), side = std::atof(argv[4]);
  int size = std::atoi(argv[5]);
  if (size < 1 || size > 1024 || side < 1) {
    std::fprintf(stderr, "icongen: bad size\n");
    return 2;
  }
  Image out;
  out.width = out.height = size;
  out.rgba.resize(static_cast<size_t>(size) * size * 4);
  // Rounded corners: a radius of an eighth of the side, edges softened over
  // one output pixel.
  double radius = size / 8.0;
  if (maskable) DrawMaskable(in, x0, y0, side, out);
  for (int y = 0; y < size && !maskable; y++) {
    for (int x = 0; x < size; x++) {
      float px[4];
      Sample(in, x0, y0, side, size, x, y, px);
      double cx = std::clamp(x + 0.5, radius, size - radius), cy = std::clamp(y + 0.5, radius, size - radius);
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
      unsigned char* o = &out.rgba[(static_cast<size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; c++) o[c] = static_cast<unsigned char>(std::lround(std::clamp(px[c], 0.0f, 255.0f)));
      o[3] = static_cast<unsigned char>(std::lround(px[3] * cover));
    }
  }
  if (!Write(argv[6], out)) {
    std::fprintf(stderr, "icongen: cannot write %s\n", argv[6]);
    return 1;
  }
  return 0;
}
