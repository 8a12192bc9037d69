/*
 * Derives new 8 x 16 glyphs from existing ones by moving, repeating, setting or clearing bits. The
 * glyph passed in stays as it was: neighbour tests read it while changes go to a copy, so a pixel
 * just added or removed cannot influence the next decision. Bounds gives the stretching, slab and
 * bold steps their limits, and its -1 marks a blank glyph. Pixel reads as unset outside the cell,
 * which lets scans look past an edge without checks of their own.
 */
#include "tools/fontgen/glyph_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

Box Bounds(const Glyph& g) {
  Box b;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!Pixel(g, r, c)) continue;
      if (b.top < 0) b.top = r;
      b.bottom = r;
      // Each row starts again at column 0, so the left edge needs a minimum; the -1 start value
      // has to be replaced first or it would win.
      b.left = b.left < 0 ? c : std::min(b.left, c);
      b.right = std::max(b.right, c);
    }
  }
  return b;
}

Glyph ShiftRows(const Glyph& g, int dy) {
  Glyph out{};
  for (int r = 0; r < kRows; ++r)
    if (r - dy >= 0 && r - dy < kRows) out[r] = g[r - dy];
  return out;
}

Glyph ShiftCols(const Glyph& g, int dx) {
  Glyph out{};
  for (int r = 0; r < kRows; ++r) out[r] = uint8_t(dx >= 0 ? g[r] >> dx : g[r] << -dx);
  return out;
}

Glyph LengthenDescender(const Glyph& g, int baseline) {
  const Box b = Bounds(g);
  // With ink already in the last row there is no room to move down, so the glyph stays whole
  // instead of losing that row.
  if (b.bottom <= baseline || g[kRows - 1] != 0) return g;
  Glyph out = g;
  // With baseline 10, old rows 11 and 12 come out as 11, 11, 12.
  for (int r = kRows - 1; r > baseline + 1; --r) out[r] = g[r - 1];
  return out;
}

Glyph StretchUp(const Glyph& g, int baseline, int newTop) {
  const Box b = Bounds(g);
  if (b.top < 0 || b.top <= newTop) return g;
  const int n = baseline - b.top + 1;
  // A row may be repeated when it only continues vertical strokes: every
  // set pixel has set pixels above and below (best), or, for the sides of a
  // bowl, at least one of them while the row holds two or more runs.
  std::vector<double> penalty(size_t(n), -1.0);
  for (int i = 0; i < n; ++i) {
    const int r = b.top + i;
    if (g[size_t(r)] == 0) continue;
    bool both = true, either = true;
    int runs = 0;
    for (int c = 0; c < kCols; ++c) {
      if (!Pixel(g, r, c)) continue;
      if (!Pixel(g, r, c - 1)) ++runs;
      // Pixels below the baseline do not count as a continuation, since those rows are not
      // stretched.
      const bool up = r > b.top && Pixel(g, r - 1, c), down = r < baseline && Pixel(g, r + 1, c);
      both &= up && down;
      either &= up || down;
    }
    if (both)
      penalty[size_t(i)] = 0.0;
    else if (either && runs >= 2)
      penalty[size_t(i)] = 0.5;
  }
  std::vector<int> copies(size_t(n), 1);
  for (int added = 0; added < b.top - newTop; ++added) {
    // The distance term stays below 0.1, so it only settles near ties. A clean row scores about 1
    // with one copy and 2 with two, a bowl side about 1.5, so bowl sides are doubled before a
    // clean row is tripled.
    int best = -1;
    double bestScore = 1e9;
    for (int i = 0; i < n; ++i) {
      if (penalty[size_t(i)] < 0) continue;
      // Spread the repeats: fewest copies first, then nearest the middle.
      const double score = copies[size_t(i)] + penalty[size_t(i)] + std::abs(i - n / 2.0) * 0.01;
      if (score < bestScore) {
        bestScore = score;
        best = i;
      }
    }
    // No row qualifies, so the middle one takes all the repeats.
    if (best < 0) best = n / 2;
    ++copies[size_t(best)];
  }
  Glyph out = g;
  // The copies add up to baseline - newTop + 1 rows, filling the cleared space exactly. With top
  // 4, baseline 11 and newTop 1, 8 rows gain 3 repeats and fill rows 1 to 11.
  for (int r = 0; r <= baseline; ++r) out[size_t(r)] = 0;
  int r = newTop;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < copies[size_t(i)]; ++k) out[size_t(r++)] = g[size_t(b.top + i)];
  return out;
}

std::optional<Glyph> Shear(const Glyph& g, int baseline, int step) {
  // Rows baseline-step+1 .. baseline keep their place, each `step` rows
  // further up move one more column right, rows below the baseline move left.
  int lo = 100, hi = -100;
  for (int r = 0; r < kRows; ++r) {
    const int above = baseline - r;
    // Below the baseline the division rounds up: with step 3, rows 1 to 3 below move one column
    // left and row 4 moves two. Truncating would leave the first two in place.
    const int dx = above >= 0 ? above / step : -((-above + step - 1) / step);
    for (int c = 0; c < kCols; ++c) {
      if (!Pixel(g, r, c)) continue;
      lo = std::min(lo, c + dx);
      hi = std::max(hi, c + dx);
    }
  }
  // A blank glyph never updates lo and hi.
  if (lo > hi) return g;
  if (hi - lo + 1 > kCols) return std::nullopt;
  // Keep the glyph where it was as far as possible, inside the cell.
  int fix = 0;
  if (hi > kCols - 1) fix = kCols - 1 - hi;
  // The width already fits, so a shift left from the right edge cannot push the glyph past the
  // left one.
  if (lo + fix < 0) fix = -lo;
  Glyph out{};
  for (int r = 0; r < kRows; ++r) {
    const int above = baseline - r;
    // Must match the formula of the measuring pass, or the fit found there no longer holds.
    const int dx = above >= 0 ? above / step : -((-above + step - 1) / step);
    for (int c = 0; c < kCols; ++c)
      if (Pixel(g, r, c)) SetPixel(out, r, c + dx + fix);
  }
  return out;
}

Glyph BoldTowardCentre(const Glyph& g) {
  const Box b = Bounds(g);
  if (b.top < 0) return g;
  // Twice the centre, which avoids halves. For a glyph in columns 1 to 6 it is 7: a stem in 1-2
  // sums to 3 and grows right, one in 5-6 sums to 11 and grows left.
  const int centre2 = b.left + b.right;
  Glyph out = g;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols;) {
      if (!Pixel(g, r, c)) {
        ++c;
        continue;
      }
      int e = c;
      while (e + 1 < kCols && Pixel(g, r, e + 1)) ++e;
      const int run2 = c + e;
      if (e - c + 1 > 3) {
        c = e + 1;
        continue;
      }  // bars keep their length
      if (run2 <= centre2 && e + 1 <= b.right) SetPixel(out, r, e + 1);
      if (run2 >= centre2 && c - 1 >= b.left) SetPixel(out, r, c - 1);
      c = e + 1;
    }
  }
  return out;
}

Glyph EmboldenRight(const Glyph& g, int last) {
  Glyph out = g;
  for (int r = 0; r < kRows; ++r)
    for (int c = 1; c <= last && c < kCols; ++c)
      if (Pixel(g, r, c - 1) && !Pixel(g, r, c) && !Pixel(g, r, c + 1)) SetPixel(out, r, c);
  return out;
}

Glyph RoundCorners(const Glyph& g) {
  Glyph out = g;
  auto run = [&](int r, int c, int dr, int dc) {
    int n = 0;
    while (Pixel(g, r, c)) {
      ++n;
      r += dr;
      c += dc;
    }
    return n;
  };
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!Pixel(g, r, c)) continue;
      for (int dr : {-1, 1}) {
        for (int dc : {-1, 1}) {
          // Corner pointing away from (dr, dc): open behind, arms ahead.
          if (Pixel(g, r - dr, c) || Pixel(g, r, c - dc)) continue;
          // A one-pixel stroke has no ink inside its corner; clearing the corner there would thin
          // the join to a diagonal.
          if (!Pixel(g, r + dr, c + dc)) continue;
          if (run(r, c, dr, 0) >= 3 && run(r, c, 0, dc) >= 3) SetPixel(out, r, c, false);
        }
      }
    }
  }
  return out;
}

Glyph AddSerifs(const Glyph& g, const std::vector<int>& topRows, const std::vector<int>& bottomRows, bool leftOnlyTop) {
  Glyph out = g;
  auto freeSpot = [&](int r, int c, int fromC) {
    if (c < 0 || c >= kCols || Pixel(g, r, c)) return false;
    // Nothing else may touch the new pixel except the stem it hangs on.
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int rr = r + dr, cc = c + dc;
        // The stem's own column is skipped in all three rows, since the serif is meant to touch
        // it.
        if ((dr == 0 && dc == 0) || cc == fromC) continue;
        if (Pixel(g, rr, cc)) return false;
      }
    return true;
  };
  for (int c = 0; c < kCols; ++c) {
    for (int r = 0; r < kRows;) {
      if (!Pixel(g, r, c)) {
        ++r;
        continue;
      }
      int e = r;
      while (Pixel(g, e + 1, c)) ++e;
      if (e - r + 1 >= 3) {
        const bool top = std::find(topRows.begin(), topRows.end(), r) != topRows.end();
        const bool bottom = std::find(bottomRows.begin(), bottomRows.end(), e) != bottomRows.end();
        // A stem end that joins a horizontal stroke, or is two pixels wide, has a set neighbour
        // here and gets no serif.
        if (top && !Pixel(g, r, c - 1) && !Pixel(g, r, c + 1)) {
          if (freeSpot(r, c - 1, c)) SetPixel(out, r, c - 1);
          if (!leftOnlyTop && freeSpot(r, c + 1, c)) SetPixel(out, r, c + 1);
        }
        if (bottom && !Pixel(g, e, c - 1) && !Pixel(g, e, c + 1)) {
          if (freeSpot(e, c - 1, c)) SetPixel(out, e, c - 1);
          if (freeSpot(e, c + 1, c)) SetPixel(out, e, c + 1);
        }
      }
      r = e + 1;
    }
  }
  return out;
}

Glyph FromArt(int top, const std::vector<std::string>& rows) {
  Glyph g{};
  // SetPixel ignores positions outside the cell, so art that is too tall would otherwise be cut
  // off silently.
  if (top < 0 || top + int(rows.size()) > kRows) throw std::runtime_error("glyph art out of cell");
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != kCols) throw std::runtime_error("glyph art row not 8 wide: " + rows[i]);
    for (int c = 0; c < kCols; ++c)
      if (rows[i][size_t(c)] == '#') SetPixel(g, top + int(i), c);
  }
  return g;
}
