#include "tools/fontgen/box.h"

#include <algorithm>

namespace {

// Arms of the box-drawing characters B3h..DAh: up, down, left, right;
// 0 none, 1 single line, 2 double line.
struct Arms {
  int up, down, left, right;
};
constexpr Arms kBoxArms[0xDA - 0xB3 + 1] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},  // B3-B8
    {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // B9-BE
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},  // BF-C4
    {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // C5-CA
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // CB-D0
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // D1-D6
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // D7-DA
};

}  // namespace

void FillRect(Glyph& g, int r0, int r1, int c0, int c1) {
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) SetPixel(g, r, c);
}

// Lines of the box characters. A single line is row 7 or columns 3-4. A
// double line is either a pair of one-pixel lines (rows 5 and 7, columns 2
// and 5), drawn as the walls of a channel so that junctions join up, or,
// in the thick style, a solid bar (rows 6-8, columns 2-5).
Glyph BoxGlyph(int code, bool thick) {
  const Arms& a = kBoxArms[code - 0xB3];
  Glyph g{};
  const bool anyDouble = a.up == 2 || a.down == 2 || a.left == 2 || a.right == 2;
  const bool vertDouble = a.up == 2 || a.down == 2;
  const bool horzDouble = a.left == 2 || a.right == 2;
  if (thick || !anyDouble) {
    // Strokes are solid; each arm reaches across the strokes it meets.
    auto topOf = [&](int t) { return t == 2 ? 6 : 7; };
    auto bottomOf = [&](int t) { return t == 2 ? 8 : 7; };
    auto leftOf = [&](int t) { return t == 2 ? 2 : 3; };
    auto rightOf = [&](int t) { return t == 2 ? 5 : 4; };
    int vLeft = 8, vRight = -1, hTop = 16, hBottom = -1;
    for (int t : {a.up, a.down})
      if (t) {
        vLeft = std::min(vLeft, leftOf(t));
        vRight = std::max(vRight, rightOf(t));
      }
    for (int t : {a.left, a.right})
      if (t) {
        hTop = std::min(hTop, topOf(t));
        hBottom = std::max(hBottom, bottomOf(t));
      }
    if (a.left) FillRect(g, topOf(a.left), bottomOf(a.left), 0, vRight >= 0 ? vRight : 7);
    if (a.right) FillRect(g, topOf(a.right), bottomOf(a.right), vLeft <= 7 ? vLeft : 0, 7);
    if (a.up) FillRect(g, 0, hBottom >= 0 ? hBottom : 15, leftOf(a.up), rightOf(a.up));
    if (a.down) FillRect(g, hTop <= 15 ? hTop : 0, 15, leftOf(a.down), rightOf(a.down));
    return g;
  }
  if (vertDouble && horzDouble) {
    // Walls of the union of channels: rows 5-7 across, columns 2-5 down.
    Glyph region{};
    if (a.left) FillRect(region, 5, 7, 0, 5);
    if (a.right) FillRect(region, 5, 7, 2, 7);
    if (a.up) FillRect(region, 0, 7, 2, 5);
    if (a.down) FillRect(region, 5, 15, 2, 5);
    auto in = [&](int r, int c) {
      r = std::clamp(r, 0, kRows - 1);
      c = std::clamp(c, 0, kCols - 1);
      return Pixel(region, r, c);
    };
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        if (!in(r, c)) continue;
        bool wall = false;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) wall |= !in(r + dr, c + dc);
        if (wall) SetPixel(g, r, c);
      }
    return g;
  }
  if (horzDouble) {
    // Double across, single up/down.
    const bool through = a.left && a.right;
    if (a.left) {
      FillRect(g, 5, 5, 0, a.right ? 7 : 4);
      FillRect(g, 7, 7, 0, a.right ? 7 : 4);
    }
    if (a.right) {
      FillRect(g, 5, 5, 3, 7);
      FillRect(g, 7, 7, 3, 7);
    }
    if (a.up) FillRect(g, 0, through ? 5 : 7, 3, 4);
    if (a.down) FillRect(g, through ? 7 : 5, 15, 3, 4);
    return g;
  }
  // Double up/down, single across.
  const bool through = a.up && a.down;
  if (a.up) {
    FillRect(g, 0, a.down ? 15 : 7, 2, 2);
    FillRect(g, 0, a.down ? 15 : 7, 5, 5);
  }
  if (a.down) {
    FillRect(g, 7, 15, 2, 2);
    FillRect(g, 7, 15, 5, 5);
  }
  if (a.left) FillRect(g, 7, 7, 0, through ? 2 : 5);
  if (a.right) FillRect(g, 7, 7, through ? 5 : 2, 7);
  return g;
}
