#include "tools/fontgen/bold_accents.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Font 1's accented letters: its own letter under an accent drawn for the
// face, so that they match the letters they stand beside. A lower-case accent
// takes rows 1 and 2 (a ring 0 to 2) with row 3 blank above the x-height; a
// capital is drawn a row shorter, from row 3, under an accent on rows 0 and 1.
// Diaeresis dots are 2 pixels square and 2 apart, so that they stay two dots
// at 1x; a tilde is a wave over two rows, not a bar.
enum class Accent { kAcute, kGrave, kCircumflex, kDiaeresis, kTilde, kRing, kCedilla };
struct Composed {
  int code, base;
  Accent accent;
};
constexpr int kDotlessI = -1;  // the i without its dot
constexpr Composed kBoldAccented[] = {
    {0x80, 'C', Accent::kCedilla},
    {0x81, 'u', Accent::kDiaeresis},
    {0x82, 'e', Accent::kAcute},
    {0x83, 'a', Accent::kCircumflex},
    {0x84, 'a', Accent::kDiaeresis},
    {0x85, 'a', Accent::kGrave},
    {0x86, 'a', Accent::kRing},
    {0x87, 'c', Accent::kCedilla},
    {0x88, 'e', Accent::kCircumflex},
    {0x89, 'e', Accent::kDiaeresis},
    {0x8A, 'e', Accent::kGrave},
    {0x8B, kDotlessI, Accent::kDiaeresis},
    {0x8C, kDotlessI, Accent::kCircumflex},
    {0x8D, kDotlessI, Accent::kGrave},
    {0x8E, 'A', Accent::kDiaeresis},
    {0x8F, 'A', Accent::kRing},
    {0x90, 'E', Accent::kAcute},
    {0x93, 'o', Accent::kCircumflex},
    {0x94, 'o', Accent::kDiaeresis},
    {0x95, 'o', Accent::kGrave},
    {0x96, 'u', Accent::kCircumflex},
    {0x97, 'u', Accent::kGrave},
    {0x98, 'y', Accent::kDiaeresis},
    {0x99, 'O', Accent::kDiaeresis},
    {0x9A, 'U', Accent::kDiaeresis},
    {0xA0, 'a', Accent::kAcute},
    {0xA1, kDotlessI, Accent::kAcute},
    {0xA2, 'o', Accent::kAcute},
    {0xA3, 'u', Accent::kAcute},
    {0xA4, 'n', Accent::kTilde},
    {0xA5, 'N', Accent::kTilde},
};

// The accent's art, its width the string's.
std::vector<std::string> AccentArt(Accent a) {
  switch (a) {
    case Accent::kAcute: return {"..##", ".##."};
    case Accent::kGrave: return {"##..", ".##."};
    case Accent::kCircumflex: return {"..##..", ".#..#."};
    case Accent::kDiaeresis: return {"##..##", "##..##"};
    case Accent::kTilde: return {".##..#", "#..##."};
    case Accent::kRing: return {".##.", "#..#", ".##."};
    case Accent::kCedilla: return {"..#", ".##"};
  }
  return {};
}

// Draws art with its top-left pixel at (top, left).
void Stamp(Glyph& g, const std::vector<std::string>& art, int top, int left) {
  for (size_t r = 0; r < art.size(); ++r)
    for (size_t c = 0; c < art[r].size(); ++c)
      if (art[r][c] == '#') SetPixel(g, top + int(r), left + int(c));
}

// A capital one row shorter: a row that repeats the one below it (a row of
// stems only), the nearest to the middle, is left out and the rows above it
// move down.
Glyph Shorter(const Glyph& g, int top, int baseline) {
  int drop = -1;
  for (int r = top + 1; r < baseline; ++r)
    if (g[size_t(r)] == g[size_t(r + 1)] && (drop < 0 || std::abs(r - 6) < std::abs(drop - 6))) drop = r;
  if (drop < 0) drop = (top + baseline) / 2;
  Glyph out = g;
  for (int r = drop; r > 0; --r) out[size_t(r)] = g[size_t(r - 1)];
  out[0] = 0;
  return out;
}

}  // namespace

void ComposeBoldAccented(std::array<Glyph, 256>& font) {
  Glyph dotless = font['i'];
  for (int r = 0; r < 4; ++r) dotless[size_t(r)] = 0;
  for (const Composed& k : kBoldAccented) {
    const bool capital = k.base >= 'A' && k.base <= 'Z';
    Glyph g = k.base == kDotlessI ? dotless : font[size_t(k.base)];
    if (capital && k.accent != Accent::kCedilla) g = Shorter(g, 2, 10);
    const Box body = Bounds(g);
    const std::vector<std::string> art = AccentArt(k.accent);
    const int width = int(art[0].size());
    // Centred over the body, half a pixel to the right where it cannot be
    // exact: the face's letters keep their last column blank.
    const int left = (body.left + body.right + 2 - width) / 2;
    int top = capital ? 0 : 1;
    if (k.accent == Accent::kRing) top = 0;
    if (k.accent == Accent::kCedilla) top = 11;
    Stamp(g, art, top, std::max(0, left));
    font[size_t(k.code)] = g;
  }
}
