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

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTextTop = 96, kTextBottom = 400;  // text rows 6..24
constexpr double kPi = 3.14159265358979323846;
constexpr double kLimit = 0.07;

struct Rgb {
  double r = 0, g = 0, b = 0;  // linear light, 0..1
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }

double ToLinear(double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); }
double ToSrgb(double l) {
  l = std::clamp(l, 0.0, 1.0);
  return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}
Rgb Hex(int rgb) {
  return {ToLinear(((rgb >> 16) & 255) / 255.0), ToLinear(((rgb >> 8) & 255) / 255.0), ToLinear((rgb & 255) / 255.0)};
}
double Luminance(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
double Smooth(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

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
// The title: letters built from strokes and arcs as distance fields.

struct Vec {
  double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }

// Distance to a stroke of half-width t from a to b with square ends.
double Stroke(Vec p, Vec a, Vec b, double t) {
  Vec d = b - a;
  double len = Length(d);
  Vec u{d.x / len, d.y / len};
  Vec q = p - Vec{(a.x + b.x) / 2, (a.y + b.y) / 2};
  double along = std::fabs(Dot(q, u)) - len / 2, across = std::fabs(q.x * -u.y + q.y * u.x) - t;
  double ox = std::max(along, 0.0), oy = std::max(across, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(along, across), 0.0);
}

// Distance to an arc of radius (rx, ry) around c from angle a0 to a1
// (radians, y down), of half-width t; the ellipse is handled by scaling.
double Arc(Vec p, Vec c, double rx, double ry, double a0, double a1, double t) {
  double sx = p.x - c.x, sy = (p.y - c.y) * rx / ry;
  double ang = std::atan2(sy, sx);
  auto inside = [&](double a) {
    double span = a1 - a0, off = std::fmod(a - a0 + 4 * kPi, 2 * kPi);
    return off <= span;
  };
  double d;
  if (inside(ang)) {
    d = std::fabs(std::sqrt(sx * sx + sy * sy) - rx);
  } else {
    Vec e0{rx * std::cos(a0), rx * std::sin(a0)}, e1{rx * std::cos(a1), rx * std::sin(a1)};
    d = std::min(Length(Vec{sx, sy} - e0), Length(Vec{sx, sy} - e1));
  }
  return d - t;
}

constexpr double kTitleTop = 20, kTitleHeight = 56, kStrokeHalf = 6.5;

// Signed distance to letter `ch` drawn in the box starting at x0, width w.
double Letter(char ch, Vec p, double x0, double w) {
  const double t = kStrokeHalf, top = kTitleTop, h = kTitleHeight, bottom = top + h;
  const double l = x0 + t, r = x0 + w - t;  // stroke centre lines
  const double T = top + t, B = bottom - t;
  double d = 1e9;
  auto S = [&](double ax, double ay, double bx, double by) { d = std::min(d, Stroke(p, {ax, ay}, {bx, by}, t)); };
  auto A = [&](double cx, double cy, double rx, double ry, double a0, double a1) {
    d = std::min(d, Arc(p, {cx, cy}, rx, ry, a0, a1, t));
  };
  double mx = (l + r) / 2;
  switch (ch) {
    case 'Q':
      A(mx, (T + B) / 2, (r - l) / 2, (B - T) / 2, 0, 2 * kPi);
      S(mx + 4, B - 14, r + 4, bottom + 2);
      break;
    case 'U':
      S(l, top, l, B - (r - l) / 2);
      S(r, top, r, B - (r - l) / 2);
      A(mx, B - (r - l) / 2, (r - l) / 2, (r - l) / 2, 0, kPi);
      break;
    case 'I':
      S(mx, top, mx, bottom);
      S(mx - 10, T, mx + 10, T);
      S(mx - 10, B, mx + 10, B);
      break;
    case 'L':
      S(l, top, l, bottom);
      S(l - t, B, r + t, B);
      break;
    case 'M':
      S(l, top, l, bottom);
      S(r, top, r, bottom);
      S(l, T, mx, top + h * 0.62);
      S(r, T, mx, top + h * 0.62);
      break;
    case 'A':
      S(mx, top + 2, l - 2, bottom);
      S(mx, top + 2, r + 2, bottom);
      S(l + 8, top + h * 0.66, r - 8, top + h * 0.66);
      break;
    case 'R': {
      double bowl = top + h * 0.52;
      double ry = (bowl - T) / 2;
      S(l, top, l, bottom);
      S(l - t, T, r - ry, T);
      S(l - t, bowl, r - ry, bowl);
      A(r - ry, T + ry, ry, ry, -kPi / 2, kPi / 2);
      S(r - ry - 2, bowl, r + 2, bottom);
      break;
    }
    default: break;
  }
  return d;
}

struct TitleLayout {
  std::array<double, 8> x0{}, w{};
};

const char kTitle[] = "QUILLMAR";

TitleLayout Layout() {
  // Widths per letter, then centred with a fixed gap.
  const double widths[] = {56, 48, 30, 40, 40, 58, 54, 48};
  const double gap = 14;
  double total = -gap;
  for (double w : widths) total += w + gap;
  TitleLayout lay;
  double x = (kWidth - total) / 2;
  for (int i = 0; i < 8; i++) {
    lay.x0[i] = x;
    lay.w[i] = widths[i];
    x += widths[i] + gap;
  }
  return lay;
}

double TitleDistance(const TitleLayout& lay, Vec p) {
  double d = 1e9;
  for (int i = 0; i < 8; i++) {
    if (p.x < lay.x0[i] - 20 || p.x > lay.x0[i] + lay.w[i] + 20) continue;
    d = std::min(d, Letter(kTitle[i], p, lay.x0[i], lay.w[i]));
  }
  return d;
}

// The title over the background at one sample point: gold face, lit bevel,
// dark rim and a soft shadow below right.
Rgb Title(const TitleLayout& lay, Vec p, Rgb under) {
  const double bevel = 4.0;
  double shadow = TitleDistance(lay, {p.x - 4, p.y - 5});
  Rgb c = under * (1 - 0.75 * (1 - Smooth(-2, 6, shadow)));
  double d = TitleDistance(lay, p);
  if (d > 2.0) return c;
  if (d > 0) return Mix(c, Hex(0x100818), 1 - d / 2.0);  // rim
  double e = 0.4;
  double gx = (TitleDistance(lay, {p.x + e, p.y}) - TitleDistance(lay, {p.x - e, p.y})) / (2 * e);
  double gy = (TitleDistance(lay, {p.x, p.y + e}) - TitleDistance(lay, {p.x, p.y - e})) / (2 * e);
  double slope = -d < bevel ? 1.1 : 0.0;
  double nx = gx * slope, ny = gy * slope, nz = 1;
  double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
  const double lx = -0.55, ly = -0.65, lz = 0.52;  // light from the upper left
  double shade = (nx * lx + ny * ly + nz * lz) / nl;
  double v = (p.y - kTitleTop) / kTitleHeight;
  Rgb face = Mix(Hex(0xffe8a0), Hex(0xd07020), Smooth(0.0, 1.0, v));
  face = Mix(face, Hex(0xfff4d0), 0.35 * std::exp(-std::pow((v - 0.32) / 0.08, 2)));  // sheen
  Rgb lit = face * (0.25 + 1.35 * std::max(shade, 0.0));
  double spec = std::pow(std::max(shade, 0.0), 12) * (slope > 0 ? 0.8 : 0.0);
  return lit + Hex(0xffffff) * spec;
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
  TitleLayout lay = Layout();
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
  TitleLayout lay = Layout();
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
