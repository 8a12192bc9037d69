// Reader for PC Screen Font files (PSF1 and PSF2, optionally gzip-compressed)
// with their Unicode tables.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/fontgen/glyph_ops.h"

// The contents of a file, gunzipped when it is gzip-compressed; throws
// std::runtime_error on failure.
std::vector<uint8_t> ReadGz(const std::string& path);

class PsfFont {
 public:
  // Loads a .psf or .psf.gz file; throws std::runtime_error on failure.
  static PsfFont Load(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  int GlyphCount() const { return count_; }
  const std::string& path() const { return path_; }

  // The glyph the font's Unicode table maps `code` to, top-aligned in a
  // 16-row cell (rows past the font's height are blank). Only fonts 8
  // pixels wide are supported.
  std::optional<Glyph> Lookup(char32_t code) const;

 private:
  std::string path_;
  int width_ = 0, height_ = 0, count_ = 0, bytesPerGlyph_ = 0;
  std::vector<uint8_t> bitmaps_;
  std::map<char32_t, int> unicode_;  // first glyph listing each code point
};
