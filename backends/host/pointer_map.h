// Where the 640 x 480 screen lies in the window, and the mapping between a
// window position and the mouse driver's position. The window shows the
// screen at the largest whole scale that fits, centred between black bars
// (the renderer's logical size with integer scaling). Header-only, so that
// the tests can use it without the host library.
#pragma once
#include <algorithm>
#include <cstdint>

#include "backends/host/present.h"

namespace host {

struct Letterbox {
  int scale, left, top;
};

inline Letterbox LetterboxFor(int windowWidth, int windowHeight) {
  int scale = std::max(1, std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight));
  return {scale, (windowWidth - kScreenWidth * scale) / 2, (windowHeight - kScreenHeight * scale) / 2};
}

// A driver position the clamp always brings to a range end.
constexpr int32_t kFarBeyond = 1 << 20;

struct DriverPosition {
  int32_t x, y;  // driver units: a quarter pixel across, a pixel down
};

// A window position to the driver's position: the screen pixel under it,
// with the leftmost and rightmost columns and everything beyond them (the
// bars, outside the window) pushed to the ends of the driver's range, and
// the same above and below the screen, so that pushing against an edge
// reaches the range's end at any window size.
inline DriverPosition WindowToDriver(int windowX, int windowY, const Letterbox& box) {
  auto pixel = [&](int w, int origin) {  // floor division, also left of the origin
    int d = w - origin;
    return d >= 0 ? d / box.scale : -((-d + box.scale - 1) / box.scale);
  };
  int px = pixel(windowX, box.left);
  int py = pixel(windowY, box.top);
  DriverPosition p{4 * px, py};
  if (px <= 0) p.x = -kFarBeyond;
  if (px >= kScreenWidth - 1) p.x = kFarBeyond;
  if (py < 0) p.y = -kFarBeyond;
  if (py >= kScreenHeight) p.y = kFarBeyond;
  return p;
}

// The window position over the middle of the driver's pixel, for moving the
// system pointer there.
inline void DriverToWindow(uint16_t driverX, uint16_t driverY, const Letterbox& box, int& windowX, int& windowY) {
  int px = std::min(driverX >> 2, kScreenWidth - 1);
  int py = std::min(static_cast<int>(driverY), kScreenHeight - 1);
  windowX = box.left + px * box.scale + box.scale / 2;
  windowY = box.top + py * box.scale + box.scale / 2;
}

}  // namespace host
