// Reader for the X11 Portable Compiled Format (.pcf, .pcf.gz) bitmap fonts
// of Debian's xfonts-base, xfonts-75dpi and xfonts-100dpi.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/fontgen/glyph_ops.h"

class PcfFont {
 public:
  // Loads a .pcf or .pcf.gz file; throws std::runtime_error on failure.
  static PcfFont Load(const std::string& path);

  const std::string& path() const { return path_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }

  // The glyph of character `code` (the font's own encoding: Unicode for the
  // ISO10646-1 fonts, Latin-1 for the ISO8859-1 ones) placed in an 8 x 16
  // cell with its baseline under cell row `baseline` (the last row of a
  // capital) and its origin at column `origin`. Pixels that fall outside
  // the cell are lost; nullopt when the font has no such character.
  std::optional<Glyph> Lookup(char32_t code, int baseline, int origin) const;
  // The ink of `code` as rows of '#' and '.', top to bottom, and the ink's
  // left bearing and ascent (for checking what fits before placing it).
  struct Ink {
    int left = 0, ascent = 0;
    std::vector<std::string> rows;
  };
  std::optional<Ink> InkOf(char32_t code) const;

 private:
  struct Metrics {
    int left, right, width, ascent, descent;
  };
  std::string path_;
  int ascent_ = 0, descent_ = 0;
  std::vector<Metrics> metrics_;
  std::vector<std::vector<std::string>> bitmaps_;  // per glyph, rows of '#'/'.'
  std::map<char32_t, int> encoding_;
};
