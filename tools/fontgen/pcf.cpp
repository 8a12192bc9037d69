/*
 * Turns a PCF bitmap font into rows of '#' and '.' and places single characters of it in fixed
 * cells. Load reads the whole file, then its table directory, then metrics before bitmaps and
 * bitmaps before encodings, because each glyph's box is needed to unpack its bits and the glyph
 * count limits the indices the encoding may use. Padding, byte order and bit order are dealt with
 * there once, so InkOf returns ready rows and Lookup only adds the placement.
 */
#include "tools/fontgen/pcf.h"

#include <stdexcept>

#include "tools/fontgen/psf.h"

namespace {

constexpr uint32_t kAccelerators = 1u << 1, kMetrics = 1u << 2, kBitmaps = 1u << 3, kEncodings = 1u << 5,
                   kBdfAccelerators = 1u << 8;
constexpr uint32_t kCompressedMetrics = 0x100;

// A cursor over one table; the table's format word says its byte order.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& d, size_t at) : d_(d), at_(at) {}
  void SetBigEndian(bool big) { big_ = big; }
  // Ignores big_: the directory and each table's format word are little-endian even when the rest
  // of the table is not.
  uint32_t U32Le() {
    Need(4);
    uint32_t v = d_[at_] | d_[at_ + 1] << 8 | d_[at_ + 2] << 16 | uint32_t(d_[at_ + 3]) << 24;
    at_ += 4;
    return v;
  }
  int32_t I32() {
    Need(4);
    uint32_t v = big_ ? uint32_t(d_[at_]) << 24 | d_[at_ + 1] << 16 | d_[at_ + 2] << 8 | d_[at_ + 3]
                      : d_[at_] | d_[at_ + 1] << 8 | d_[at_ + 2] << 16 | uint32_t(d_[at_ + 3]) << 24;
    at_ += 4;
    return int32_t(v);
  }
  int16_t I16() {
    Need(2);
    uint16_t v = big_ ? uint16_t(d_[at_] << 8 | d_[at_ + 1]) : uint16_t(d_[at_] | d_[at_ + 1] << 8);
    at_ += 2;
    return int16_t(v);
  }
  uint8_t U8() {
    Need(1);
    return d_[at_++];
  }
  size_t at() const { return at_; }
  void Need(size_t n) const {
    if (at_ + n > d_.size()) throw std::runtime_error("truncated PCF file");
  }

 private:
  // A reference, so the vector must outlive the Reader. Copies share the bytes but advance
  // separately.
  const std::vector<uint8_t>& d_;
  size_t at_;
  bool big_ = false;
};

}  // namespace

PcfFont PcfFont::Load(const std::string& path) {
  const std::vector<uint8_t> d = ReadGz(path);
  if (d.size() < 8 || d[0] != 1 || d[1] != 'f' || d[2] != 'c' || d[3] != 'p')
    throw std::runtime_error(path + " is not a PCF font");
  PcfFont font;
  font.path_ = path;
  Reader toc(d, 4);
  const uint32_t tables = toc.U32Le();
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> where;  // type -> (format, offset)
  // Reads at most 64 entries, whatever count the file states. A type listed twice keeps its last
  // entry.
  for (uint32_t i = 0; i < tables && i < 64; ++i) {
    const uint32_t type = toc.U32Le(), format = toc.U32Le();
    toc.U32Le();  // size
    const uint32_t offset = toc.U32Le();
    where[type] = {format, offset};
  }
  // Returns a Reader standing just past the table's format word, already switched to the byte
  // order that word gives, or nullopt when the directory lacks the table.
  auto open = [&](uint32_t type) -> std::optional<std::pair<Reader, uint32_t>> {
    auto it = where.find(type);
    if (it == where.end()) return std::nullopt;
    Reader r(d, it->second.second);
    const uint32_t format = r.U32Le();
    r.SetBigEndian(format & 4);
    return std::pair{r, format};
  };

  auto accel = open(where.count(kBdfAccelerators) ? kBdfAccelerators : kAccelerators);
  if (!accel) throw std::runtime_error(path + ": no accelerator table");
  // Eight single-byte fields come before the ascent and must be stepped over.
  for (int i = 0; i < 8; ++i) accel->first.U8();
  font.ascent_ = accel->first.I32();
  font.descent_ = accel->first.I32();

  auto metrics = open(kMetrics);
  if (!metrics) throw std::runtime_error(path + ": no metrics table");
  Reader& m = metrics->first;
  const bool compressed = metrics->second & kCompressedMetrics;
  // The count itself is narrower in the compressed form: 16 bits instead of 32.
  const int count = compressed ? m.I16() : m.I32();
  for (int i = 0; i < count; ++i) {
    Metrics g{};
    if (compressed) {
      // Compressed values are bytes biased by 0x80, so 0x85 means 5 and 0x7E means -2.
      g.left = m.U8() - 0x80;
      g.right = m.U8() - 0x80;
      g.width = m.U8() - 0x80;
      g.ascent = m.U8() - 0x80;
      g.descent = m.U8() - 0x80;
    } else {
      g.left = m.I16();
      g.right = m.I16();
      g.width = m.I16();
      g.ascent = m.I16();
      g.descent = m.I16();
      m.I16();  // attributes
    }
    font.metrics_.push_back(g);
  }

  auto bitmaps = open(kBitmaps);
  if (!bitmaps) throw std::runtime_error(path + ": no bitmap table");
  Reader& b = bitmaps->first;
  const uint32_t format = bitmaps->second;
  const int pad = 1 << (format & 3), unit = 1 << ((format >> 4) & 3);
  const bool msbByte = format & 4, msbBit = format & 8;
  const int glyphs = b.I32();
  if (glyphs != count) throw std::runtime_error(path + ": metrics and bitmaps disagree");
  std::vector<int32_t> offsets(static_cast<size_t>(glyphs));
  for (int32_t& o : offsets) o = b.I32();
  // The table stores one total size for each of the four row paddings; the format's low two bits
  // pick the one that applies.
  int32_t sizes[4];
  for (int32_t& s : sizes) s = b.I32();
  const size_t data = b.at();
  if (data + size_t(sizes[format & 3]) > d.size()) throw std::runtime_error(path + ": truncated bitmaps");
  for (int i = 0; i < glyphs; ++i) {
    const Metrics& g = font.metrics_[size_t(i)];
    const int w = g.right - g.left, h = g.ascent + g.descent;
    // Rounds a row up to whole padding units. With pad 4, a width of 9 gives 40 / 32 * 4 = 4 bytes
    // and a width of 33 gives 64 / 32 * 4 = 8.
    const int stride = ((w + pad * 8 - 1) / (pad * 8)) * pad;
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
      std::string row;
      for (int x = 0; x < w; ++x) {
        size_t byte = size_t(offsets[size_t(i)]) + size_t(y * stride + x / 8);
        // Within a scan unit the bytes run in the file's byte order.
        if (unit > 1 && msbByte != msbBit) {
          // Mirrors the byte's place inside its unit. With unit 4, byte 5 is at place 1 and
          // becomes 5 - 1 + 2 = 6.
          const size_t inUnit = byte % size_t(unit);
          byte = byte - inUnit + (size_t(unit) - 1 - inUnit);
        }
        if (data + byte >= d.size()) throw std::runtime_error(path + ": glyph outside its table");
        const uint8_t v = d[data + byte];
        const int bit = msbBit ? 7 - x % 8 : x % 8;
        row += (v >> bit) & 1 ? '#' : '.';
      }
      rows.push_back(row);
    }
    font.bitmaps_.push_back(rows);
  }

  auto enc = open(kEncodings);
  if (!enc) throw std::runtime_error(path + ": no encoding table");
  Reader& e = enc->first;
  const int min2 = e.I16(), max2 = e.I16(), min1 = e.I16(), max1 = e.I16();
  e.I16();  // default character
  for (int b1 = min1; b1 <= max1; ++b1)
    for (int b2 = min2; b2 <= max2; ++b2) {
      // Read for every cell of the b1, b2 grid, used or not, to keep the position in step. The
      // unsigned cast lets 0xFFFF, the mark for no glyph, compare as 65535.
      const uint16_t index = uint16_t(e.I16());
      if (index != 0xFFFF && index < glyphs) font.encoding_.emplace(char32_t(b1 * 256 + b2), index);
    }
  return font;
}

std::optional<PcfFont::Ink> PcfFont::InkOf(char32_t code) const {
  auto it = encoding_.find(code);
  if (it == encoding_.end()) return std::nullopt;
  // Load admitted only indices below the glyph count, so both vectors have this entry.
  const Metrics& g = metrics_[size_t(it->second)];
  return Ink{g.left, g.ascent, bitmaps_[size_t(it->second)]};
}

std::optional<Glyph> PcfFont::Lookup(char32_t code, int baseline, int origin) const {
  const std::optional<Ink> ink = InkOf(code);
  if (!ink) return std::nullopt;
  Glyph g{};
  // With baseline 11 and ascent 9, ink row 0 lands on cell row 11 + 1 - 9 = 3 and ink row 8 on row
  // 11, the last one above the baseline.
  for (size_t y = 0; y < ink->rows.size(); ++y)
    for (size_t x = 0; x < ink->rows[y].size(); ++x)
      if (ink->rows[y][x] == '#') SetPixel(g, baseline + 1 - ink->ascent + int(y), origin + ink->left + int(x));
  return g;
}
