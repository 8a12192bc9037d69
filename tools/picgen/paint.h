// What picgen's files share: the picture's size and its text band, colours
// in linear light, points.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTextTop = 96, kTextBottom = 400;  // text rows 6..24
constexpr double kPi = 3.14159265358979323846;
constexpr double kLimit = 0.07;

struct Rgb {
  double r = 0, g = 0, b = 0;  // linear light, 0..1
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb Mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }

inline double ToLinear(double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); }
inline double ToSrgb(double l) {
  l = std::clamp(l, 0.0, 1.0);
  return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}
inline Rgb Hex(int rgb) {
  return {ToLinear(((rgb >> 16) & 255) / 255.0), ToLinear(((rgb >> 8) & 255) / 255.0), ToLinear((rgb & 255) / 255.0)};
}
inline double Luminance(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
inline double Smooth(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct Vec {
  double x, y;
};
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline double Length(Vec a) { return std::sqrt(Dot(a, a)); }

// The title QUILLMAR near the top: its letters placed across the picture
// (title.cpp).
struct TitleLayout {
  std::array<double, 8> x0{}, w{};
};
TitleLayout LayoutTitle();
// The signed distance from p to the title's letters.
double TitleDistance(const TitleLayout& lay, Vec p);
// The title over the background at one sample point: gold face, lit bevel,
// dark rim and a soft shadow below right.
Rgb Title(const TitleLayout& lay, Vec p, Rgb under);
