// An 8 x 16 glyph and the pixel operations that derive one style from
// another. Row 0 is the top; bit 7 of a row is the leftmost pixel.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kRows = 16;
constexpr int kCols = 8;
using Glyph = std::array<uint8_t, kRows>;

inline bool Pixel(const Glyph& g, int r, int c) {
  return r >= 0 && r < kRows && c >= 0 && c < kCols && (g[r] >> (7 - c)) & 1;
}
inline void SetPixel(Glyph& g, int r, int c, bool on = true) {
  if (r < 0 || r >= kRows || c < 0 || c >= kCols) return;
  if (on)
    g[r] |= uint8_t(0x80 >> c);
  else
    g[r] &= uint8_t(~(0x80 >> c));
}

// Extent of the set pixels; all -1 for a blank glyph.
struct Box {
  int top = -1, bottom = -1, left = -1, right = -1;
};
Box Bounds(const Glyph& g);

// Moves every row down by dy rows (up when negative); rows pushed out are lost.
Glyph ShiftRows(const Glyph& g, int dy);
// Moves every pixel right by dx columns (left when negative).
Glyph ShiftCols(const Glyph& g, int dx);

// Lengthens a descender by one row: the first row below the baseline is
// repeated. Glyphs without pixels below the baseline are returned as is.
Glyph LengthenDescender(const Glyph& g, int baseline);

// Stretches the rows from the glyph's top to `baseline` so that its top
// lands on `newTop`, repeating rows that only carry vertical strokes, spread
// over the glyph, so that horizontal strokes keep their weight. Rows below
// the baseline stay.
Glyph StretchUp(const Glyph& g, int baseline, int newTop);

// Slants a glyph to the right: the `step` rows ending on the baseline stay,
// each `step` rows further up move one column further right and the rows
// below the baseline move left. The result is moved sideways to stay inside
// the 8 columns; nullopt if the slanted glyph is wider than that.
std::optional<Glyph> Shear(const Glyph& g, int baseline, int step);

// Heavy bold: every horizontal run of up to 3 pixels (a stem, not a bar)
// grows by one pixel towards the glyph's vertical centre line (both ways
// for a run centred on it), never beyond the glyph's own left and right
// edges.
Glyph BoldTowardCentre(const Glyph& g);

// Bold by one pixel: every set pixel also sets its right neighbour, except
// where that would close a one-pixel gap (the counters of m and w stay open)
// or run past column `last`.
Glyph EmboldenRight(const Glyph& g, int last);

// Rounds the outer corners of strokes at least 2 pixels thick by clearing
// the corner pixel where both arms of the corner run on for 3 pixels.
Glyph RoundCorners(const Glyph& g);

// Adds one-pixel serifs at the free ends of vertical stems (runs of at least
// 3 pixels) that end on one of `rows`. `leftOnlyTop` puts serifs at stem
// tops on the left side only, as roman lower case does.
Glyph AddSerifs(const Glyph& g, const std::vector<int>& topRows, const std::vector<int>& bottomRows, bool leftOnlyTop);

// A glyph from text art: one string per row starting at `top`, '#' = set.
Glyph FromArt(int top, const std::vector<std::string>& rows);
