// The window's first size: the 640 x 480 screen at a whole scale, so that
// every screen pixel is a square of whole device pixels. Header-only, so that
// the tests can use it without the host library.
#pragma once
#include <algorithm>

#include "backends/host/present.h"

namespace host {

// usableWidth x usableHeight: the desktop's area for windows, in device
// pixels; screenPercent: the scale the system applies to what programs draw
// (200 at Windows' 200 %, 100 where windows are in device pixels). The
// largest scale that fits nine tenths of the area, made a multiple of the
// screen's own scale rounded to a whole number (at 200 %: 2 or 4, never 3),
// so that the window looks as large as the system's other windows where one
// fits; where none does, the largest that fits, at least 1.
inline int InitialWindowScale(int usableWidth, int usableHeight, int screenPercent) {
  int fits = 1;
  while (kScreenWidth * (fits + 1) <= usableWidth * 9 / 10 && kScreenHeight * (fits + 1) <= usableHeight * 9 / 10)
    fits++;
  int screen = std::max(1, (screenPercent + 50) / 100);
  return screen <= fits ? fits / screen * screen : fits;
}

}  // namespace host
