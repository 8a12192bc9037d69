// The title: letters built from strokes and arcs as distance fields.
#include "tools/picgen/paint.h"

namespace {

// Distance to a stroke of half-width t from a to b with square ends.
double Stroke(Vec p, Vec a, Vec b, double t) {
  Vec d = b - a;
  double len = Length(d);
  Vec u{d.x / len, d.y / len};
  // Measuring from the middle and taking absolute values folds the stroke onto one quarter, so
  // along and across are each negative within the stroke. a and b must differ, since the direction
  // is divided by their distance.
  Vec q = p - Vec{(a.x + b.x) / 2, (a.y + b.y) / 2};
  double along = std::fabs(Dot(q, u)) - len / 2, across = std::fabs(q.x * -u.y + q.y * u.x) - t;
  double ox = std::max(along, 0.0), oy = std::max(across, 0.0);
  // Outside, the first term is the distance to the nearest edge or corner; inside it is zero and
  // the second gives the negative depth.
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(along, across), 0.0);
}

// Distance to an arc of radius (rx, ry) around c from angle a0 to a1
// (radians, y down), of half-width t; the ellipse is handled by scaling.
double Arc(Vec p, Vec c, double rx, double ry, double a0, double a1, double t) {
  // Stretching y turns the ellipse into a circle of radius rx. Distances are exact only when rx
  // equals ry, as in the arcs drawn below.
  double sx = p.x - c.x, sy = (p.y - c.y) * rx / ry;
  double ang = std::atan2(sy, sx);
  auto inside = [&](double a) {
    // Adding two full turns keeps the fmod argument positive, because atan2 can return angles down
    // to -pi.
    double span = a1 - a0, off = std::fmod(a - a0 + 4 * kPi, 2 * kPi);
    return off <= span;
  };
  double d;
  if (inside(ang)) {
    d = std::fabs(std::sqrt(sx * sx + sy * sy) - rx);
  } else {
    // Past either end the nearest end point counts, which gives arcs round caps, unlike strokes.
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
  // Each part lowers d by min, which unites the shapes; a character without a case keeps 1e9 and
  // has no ink.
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
      // With y down, 0 to pi is the lower half, joining the uprights where they stop.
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

// The order and count must match the widths in LayoutTitle.
const char kTitle[] = "QUILLMAR";

}  // namespace

TitleLayout LayoutTitle() {
  // Widths per letter, then centred with a fixed gap.
  const double widths[] = {56, 48, 30, 40, 40, 58, 54, 48};
  const double gap = 14;
  // Starting at -gap leaves seven gaps for eight letters: 374 + 98 = 472, so the first starts at x
  // = 84.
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
    // Skipping far letters saves work, but distances are then unreliable beyond the margin, which
    // must exceed the largest one tested (8, for the stars).
    if (p.x < lay.x0[i] - 20 || p.x > lay.x0[i] + lay.w[i] + 20) continue;
    d = std::min(d, Letter(kTitle[i], p, lay.x0[i], lay.w[i]));
  }
  return d;
}

Rgb Title(const TitleLayout& lay, Vec p, Rgb under) {
  const double bevel = 4.0;
  // Sampling up and to the left moves the shadow down and to the right.
  double shadow = TitleDistance(lay, {p.x - 4, p.y - 5});
  Rgb c = under * (1 - 0.75 * (1 - Smooth(-2, 6, shadow)));
  double d = TitleDistance(lay, p);
  if (d > 2.0) return c;
  if (d > 0) return Mix(c, Hex(0x100818), 1 - d / 2.0);  // rim
  double e = 0.4;
  // Central differences give the outward direction of the nearest edge, which tilts the surface
  // normal.
  double gx = (TitleDistance(lay, {p.x + e, p.y}) - TitleDistance(lay, {p.x - e, p.y})) / (2 * e);
  double gy = (TitleDistance(lay, {p.x, p.y + e}) - TitleDistance(lay, {p.x, p.y - e})) / (2 * e);
  // Deeper than the bevel the normal faces the viewer, so shade is about 0.52 and the face keeps
  // about 0.95 of its colour.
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
  // The sum may exceed 1; ToSrgb clamps it when the pixel is stored.
  return lit + Hex(0xffffff) * spec;
}
