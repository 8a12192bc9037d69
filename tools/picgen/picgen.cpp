// picgen: draws the reader's 640x480 background picture from nothing but
// arithmetic and writes it as an RGB PNG.
//
//   picgen OUT.png                  the picture, 640x480
//   picgen OUT.png X Y SIDE SIZE    its square of SIDE pixels at (X, Y), drawn
//                                   at SIZE x SIZE (the icons' drawing, icongen)
//
// The picture: a dusk sky with stars and an aurora, a glow on the horizon
// behind two mountain ridges with pines, a lake that mirrors the glow, a thin
// bevelled frame, and the name QUILLMAR in raised gold letters near the top.
// Text is drawn in white over pixel rows 96 to 399 in cells of 8x16 pixels,
// so that band is kept dark: every cell's mean colour must stay at a relative
// luminance of 0.07 or less (white on it then has a contrast of at least 8.75:1,
// leaving room for the later reduction to 127 colours). picgen prints the
// darkest and brightest cells' values and fails if the rule is broken.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/picgen/paint.h"

namespace {

// Integer hash and value noise, so the picture is the same on every run.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
double Random(int a, int b, int seed) {
  return Hash(static_cast<uint32_t>(a) * 73856093U ^ static_cast<uint32_t>(b) * 19349663U ^
              static_cast<uint32_t>(seed) * 83492791U) /
         4294967296.0;
}
double Noise1(double x, int seed) {
  int i = static_cast<int>(std::floor(x));
  double f = x - i, t = f * f * (3 - 2 * f);
  return Random(i, 0, seed) * (1 - t) + Random(i + 1, 0, seed) * t;
}
double Fractal1(double x, int seed, int octaves) {
  double sum = 0, amp = 0.5, total = 0;
  for (int o = 0; o < octaves; o++) {
    sum += amp * Noise1(x, seed + o * 101);
    total += amp;
    x *= 2.03;
    amp *= 0.5;
  }
  return sum / total;
}

// ---------------------------------------------------------------------------
// Sky, aurora, stars

const double kHorizon = 448;

Rgb Sky(double x, double y) {
  // Night blue at the top, violet lower down, then the glow at the horizon.
  Rgb top = Hex(0x060822), mid = Hex(0x120c38), low = Hex(0x2a1040);
  Rgb c = y < 250 ? Mix(top, mid, Smooth(0, 250, y)) : Mix(mid, low, Smooth(250, 400, y));
  double glow = std::exp(-(kHorizon - y) / 20.0) * 1.6;
  double warm = std::exp(-std::pow((x - 400) / 260.0, 2));  // strongest right of centre
  c = c + Mix(Hex(0x802050), Hex(0xff9040), Smooth(380, kHorizon, y)) * (glow * (0.45 + 0.55 * warm));
  return c;
}

Rgb Aurora(double x, double y) {
  // Two curtains; each has a wavy lower edge with rays rising from it.
  Rgb sum;
  for (int k = 0; k < 2; k++) {
    double base = (k == 0 ? 205 : 150) + 34 * std::sin(x * 0.0075 + k * 2.1) + 14 * std::sin(x * 0.021 + 1.3 + k) +
                  9 * (Fractal1(x / 40.0, 11 + k, 3) - 0.5);
    double above = base - y;  // rays go upwards from the edge
    if (above < -12) continue;
    double edge = above < 0 ? std::exp(-above * above / 18.0) : 1.0;
    double height = k == 0 ? 110 : 80;
    double fade = above < 0 ? 1.0 : std::exp(-above / height);
    double rays = 0.35 + 0.65 * std::pow(Fractal1(x / 3.5 + k * 50, 31 + k, 4), 2.0) * 1.8;
    double along = 0.5 + 0.5 * std::sin(x * 0.011 + k * 4.0);  // brighter and dimmer stretches
    double i = edge * fade * rays * (0.35 + 0.65 * along) * (k == 0 ? 1.0 : 0.7);
    Rgb colour = Mix(Hex(0x20c080), Hex(0x6030a0), Smooth(0, height * 1.3, above));
    sum = sum + colour * (i * 0.12);
  }
  return sum;
}

// Stars: one chance per 4x4 block, a few big ones with a cross; their light
// at the point (x, y) of the picture.
Rgb Stars(double x, double y) {
  Rgb c;
  int cx = static_cast<int>(std::floor(x / 4)), cy = static_cast<int>(std::floor(y / 4));
  for (int by = cy - 2; by <= cy + 2; by++)
    for (int bx = cx - 2; bx <= cx + 2; bx++) {
      double chance = Random(bx, by, 7);
      if (chance > (by * 4 < kTextTop ? 0.10 : 0.065)) continue;
      double sx = bx * 4 + Random(bx, by, 8) * 4, sy = by * 4 + Random(bx, by, 9) * 4;
      if (sy > kHorizon - 20) continue;
      double bright = std::pow(Random(bx, by, 10), 3.0);
      double dx = x - sx, dy = y - sy;
      double d2 = dx * dx + dy * dy;
      double v = bright * 0.5 * std::exp(-d2 / 0.35);
      if (bright > 0.55) {  // the big ones twinkle
        double arm = std::exp(-std::fabs(dy) * 3.0) * std::exp(-std::fabs(dx) / 2.2) +
                     std::exp(-std::fabs(dx) * 3.0) * std::exp(-std::fabs(dy) / 2.2);
        v += bright * 0.18 * arm;
      }
      Rgb tint = Random(bx, by, 12) < 0.5 ? Hex(0xc8d8ff) : Hex(0xfff0d8);
      c = c + tint * v;
    }
  return c;
}

// ---------------------------------------------------------------------------
// Land and water

double FarRidge(double x) { return 418 + 22 * (Fractal1(x / 90.0, 3, 5) - 0.5) + 10 * std::sin(x / 70.0); }
double NearRidge(double x) {
  double y = 434 + 20 * (Fractal1(x / 60.0 + 7, 5, 5) - 0.5) - 14 * std::exp(-std::pow((x - 120) / 60, 2));
  // Pines along the near ridge.
  for (int i = -1; i <= 1; i++) {
    int cell = static_cast<int>(std::floor(x / 14.0)) + i;
    if (Random(cell, 0, 21) > 0.55) continue;
    double cx = cell * 14 + Random(cell, 0, 22) * 10;
    double h = 10 + Random(cell, 0, 23) * 16;
    double half = h * 0.28;
    double ground = 434 + 20 * (Fractal1(cx / 60.0 + 7, 5, 5) - 0.5) - 14 * std::exp(-std::pow((cx - 120) / 60, 2));
    double dx = std::fabs(x - cx);
    if (dx < half) y = std::min(y, ground - h * (1 - dx / half) - 2);
  }
  return y;
}

Rgb Land(double x, double y, bool& isLand) {
  isLand = true;
  double near = NearRidge(x), far = FarRidge(x);
  if (y >= near && y < kHorizon + 4) return Hex(0x05030a);
  if (y >= far && y < kHorizon + 4) {
    double haze = Smooth(far, kHorizon, y);
    return Mix(Hex(0x140a20), Hex(0x3a1a3a), haze * 0.6);
  }
  isLand = false;
  return {};
}

Rgb Water(double x, double y) {
  // The mirrored sky, darker with depth, broken into ripples.
  double depth = y - (kHorizon + 4);
  double mirror = kHorizon - depth * 1.6;
  int line = static_cast<int>(y);
  double ripple = Fractal1(x / 25.0 + Random(line, 1, 43) * 40, 41, 3);
  Rgb c = Sky(x + (ripple - 0.5) * 30, mirror) * (0.45 * std::exp(-depth / 30.0));
  double streak = std::pow(Fractal1(x / (10.0 + depth) + Random(line, 2, 47) * 90, 51, 3), 5.0) * 4.0;
  c = c + Hex(0xffa060) * (streak * 0.4 * std::exp(-depth / 14.0) * std::exp(-std::pow((x - 400) / 220.0, 2)));
  return c + Hex(0x04030c);
}

// ---------------------------------------------------------------------------
// Frame: a fine double line with light on its upper and left edges.

Rgb Frame(int x, int y, Rgb c) {
  int right = kWidth - 1 - x, below = kHeight - 1 - y;
  int inset = std::min(std::min(x, y), std::min(right, below));
  bool upperLeft = std::min(x, y) <= std::min(right, below);
  bool inText = y >= kTextTop && y < kTextBottom;
  double k = inText ? 0.45 : 1.0;
  if (inset == 0) return Hex(0x000000);
  if (inset == 3) return Mix(c, upperLeft ? Hex(0x9080c0) : Hex(0x302050), 0.55 * k);
  if (inset == 4) return Mix(c, upperLeft ? Hex(0x302050) : Hex(0x9080c0), 0.35 * k);
  if (inset == 1 || inset == 2) return c * 0.4;
  return c;
}

// ---------------------------------------------------------------------------

bool WritePng(const char* path, const std::vector<uint8_t>& rgb, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path, 0, rgb.data(), width * 3, nullptr) != 0;
}

// The picture's colour over the output pixel (ox, oy) of a drawing of its
// part from (x0, y0) at `scale` picture pixels an output pixel: 3x3 samples
// of the sky, the land, the water and the title, the stars at the pixel's
// middle, the frame of the picture pixel there.
Rgb DrawPixel(const TitleLayout& lay, double x0, double y0, double scale, int ox, int oy) {
  const int ss = 3;  // samples per pixel side
  Rgb acc;
  for (int sy = 0; sy < ss; sy++)
    for (int sx = 0; sx < ss; sx++) {
      double px = x0 + (ox + (sx + 0.5) / ss) * scale, py = y0 + (oy + (sy + 0.5) / ss) * scale;
      Rgb c;
      bool land = false;
      Rgb ground = Land(px, py, land);
      if (land) {
        c = ground;
      } else if (py >= kHorizon + 4) {
        c = Water(px, py);
      } else {
        c = Sky(px, py) + Aurora(px, py);
      }
      if (py < 100) c = Title(lay, {px, py}, c);
      acc = acc + c;
    }
  Rgb c = acc * (1.0 / (ss * ss));
  double cx = x0 + (ox + 0.5) * scale, cy = y0 + (oy + 0.5) * scale;
  bool onLand = false;
  Land(cx, cy, onLand);
  bool onTitle = cy < 100 && TitleDistance(lay, {cx, cy}) < 8;
  if (!onLand && !onTitle && cy < kHorizon) c = c + Stars(cx, cy);
  return Frame(static_cast<int>(std::floor(cx)), static_cast<int>(std::floor(cy)), c);
}

void Store(Rgb c, uint8_t* out) {
  out[0] = static_cast<uint8_t>(std::lround(ToSrgb(c.r) * 255));
  out[1] = static_cast<uint8_t>(std::lround(ToSrgb(c.g) * 255));
  out[2] = static_cast<uint8_t>(std::lround(ToSrgb(c.b) * 255));
}

// A square of the picture drawn at size x size (no contrast rule: it is no
// background for text).
int DrawSquare(const char* path, double x0, double y0, double side, int size) {
  TitleLayout lay = LayoutTitle();
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++)
      Store(DrawPixel(lay, x0, y0, side / size, x, y), &rgb[(static_cast<size_t>(y) * size + x) * 3]);
  if (!WritePng(path, rgb, size, size)) {
    std::fprintf(stderr, "picgen: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6) {
    int size = std::atoi(argv[5]);
    double side = std::atof(argv[4]);
    if (size < 1 || size > 4096 || side <= 0) {
      std::fprintf(stderr, "picgen: bad size\n");
      return 2;
    }
    return DrawSquare(argv[1], std::atof(argv[2]), std::atof(argv[3]), side, size);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: picgen OUT.png [X Y SIDE SIZE]\n");
    return 2;
  }
  TitleLayout lay = LayoutTitle();
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) Store(DrawPixel(lay, 0, 0, 1, x, y), &rgb[(y * kWidth + x) * 3]);

  // The contrast rule for the text band, measured on the 8-bit result.
  double worst = 0, best = 1;
  int worstCol = 0, worstRow = 0;
  for (int row = kTextTop / 16; row < kTextBottom / 16; row++)
    for (int col = 0; col < kWidth / 8; col++) {
      double sum[3] = {0, 0, 0};
      for (int y = row * 16; y < row * 16 + 16; y++)
        for (int x = col * 8; x < col * 8 + 8; x++)
          for (int k = 0; k < 3; k++) sum[k] += rgb[(y * kWidth + x) * 3 + k];
      Rgb mean{ToLinear(sum[0] / 128 / 255), ToLinear(sum[1] / 128 / 255), ToLinear(sum[2] / 128 / 255)};
      double l = Luminance(mean);
      if (l > worst) worst = l, worstCol = col, worstRow = row;
      best = std::min(best, l);
    }
  std::printf("text cells: brightest L=%.4f (row %d, column %d, contrast %.1f:1), darkest L=%.4f\n", worst, worstRow,
              worstCol, 1.05 / (worst + 0.05), best);
  if (worst > kLimit) {
    std::fprintf(stderr, "picgen: a text cell is brighter than %.2f\n", kLimit);
    return 1;
  }
  if (!WritePng(argv[1], rgb, kWidth, kHeight)) {
    std::fprintf(stderr, "picgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
