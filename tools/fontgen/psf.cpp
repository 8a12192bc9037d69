/*
 * Reads PSF1 and PSF2 console fonts and finds their glyphs by code point; its file reader also
 * serves the PCF loader. Load tells the two forms apart by their magic bytes, copies the bitmaps,
 * then walks the Unicode table behind them, which lists code points glyph by glyph. Lookup depends
 * on the map built from that table, so a font without one is refused.
 */
#include "tools/fontgen/psf.h"

#include <zlib.h>

#include <stdexcept>

std::vector<uint8_t> ReadGz(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  gzclose(f);
  // gzread gives 0 at the end and a negative value on error, so n still tells which ended the loop
  // once the handle is closed.
  if (n < 0) throw std::runtime_error("cannot read " + path);
  return data;
}

namespace {

// Does no range check; the caller makes sure that four bytes exist at `at`.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t(d[at + 3]) << 24);
}

}  // namespace

PsfFont PsfFont::Load(const std::string& path) {
  const std::vector<uint8_t> d = ReadGz(path);
  PsfFont font;
  font.path_ = path;
  size_t table = 0;
  bool hasTable = false, psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const uint8_t mode = d[2];
    // PSF1 glyphs are 8 pixels wide, one byte a row, so d[3] is both height and glyph size. With
    // 256 glyphs of 16 rows the table starts at 4 + 4096 = 4100.
    font.width_ = 8;
    font.height_ = d[3];
    font.bytesPerGlyph_ = d[3];
    font.count_ = (mode & 1) ? 512 : 256;
    hasTable = (mode & 6) != 0;
    table = 4 + size_t(font.count_) * font.bytesPerGlyph_;
    if (d.size() < table) throw std::runtime_error("truncated " + path);
    font.bitmaps_.assign(d.begin() + 4, d.begin() + table);
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864ab572) {
    psf2 = true;
    const uint32_t header = Le32(d, 8), flags = Le32(d, 12);
    font.count_ = int(Le32(d, 16));
    font.bytesPerGlyph_ = int(Le32(d, 20));
    font.height_ = int(Le32(d, 24));
    font.width_ = int(Le32(d, 28));
    hasTable = flags & 1;
    table = header + size_t(font.count_) * font.bytesPerGlyph_;
    if (d.size() < table) throw std::runtime_error("truncated " + path);
    font.bitmaps_.assign(d.begin() + header, d.begin() + table);
  } else {
    throw std::runtime_error("not a PSF font: " + path);
  }
  if (!hasTable) throw std::runtime_error("no Unicode table in " + path);

  // Only single code points are recorded; combining sequences are skipped.
  size_t at = table;
  for (int glyph = 0; glyph < font.count_ && at < d.size(); ++glyph) {
    bool inSequence = false;
    while (at < d.size()) {
      char32_t code;
      if (!psf2) {
        if (at + 1 >= d.size()) {
          at = d.size();
          break;
        }
        code = d[at] | (d[at + 1] << 8);
        at += 2;
        if (code == 0xFFFF) break;
        // inSequence stays set until the glyph's list ends, so single code points count only ahead
        // of its first sequence.
        if (code == 0xFFFE) {
          inSequence = true;
          continue;
        }
      } else {
        const uint8_t b = d[at];
        if (b == 0xFF) {
          ++at;
          break;
        }
        if (b == 0xFE) {
          ++at;
          inSequence = true;
          continue;
        }
        // UTF-8: for C3 A9, len is 2, the mask 0x7F >> 2 leaves 3, and 3 << 6 | 0x29 gives U+00E9.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        code = len == 1 ? b : b & (0x7F >> len);
        for (int i = 1; i < len && at + i < d.size(); ++i) code = (code << 6) | (d[at + i] & 0x3F);
        at += len;
      }
      // emplace leaves an existing entry alone, so the first glyph to list a code point keeps it.
      if (!inSequence) font.unicode_.emplace(code, glyph);
    }
  }
  return font;
}

std::optional<Glyph> PsfFont::Lookup(char32_t code) const {
  if (width_ != 8) return std::nullopt;
  const auto it = unicode_.find(code);
  if (it == unicode_.end()) return std::nullopt;
  Glyph g{};
  const uint8_t* src = &bitmaps_[size_t(it->second) * bytesPerGlyph_];
  for (int r = 0; r < height_ && r < kRows; ++r) g[r] = src[r];
  return g;
}
