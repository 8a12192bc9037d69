#include "backends/common/module_cost.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace soundkit {

namespace {

// A pattern cell as the player keeps it, and its bounds on a pattern.
constexpr uint64_t kCellBytes = 6;
constexpr uint32_t kMaxRows = 1024;
// The most patterns the player reads of an IT, and of an MPTM (OpenMPT's IT).
constexpr uint32_t kMaxItPatterns = 240;
constexpr uint32_t kMaxMptmPatterns = 4000;

// The player's cursor over a song's bytes: a read past the end gives 0 and
// leaves the cursor where it is, a skip past the end stops at the end, a seek
// past the end fails.
struct Cursor {
  const uint8_t* data;
  uint64_t size;
  uint64_t at = 0;

  bool CanRead(uint64_t n) const { return at < size ? n <= size - at : n == 0; }
  uint32_t Read(unsigned bytes) {
    if (!CanRead(bytes)) return 0;
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; i++) v |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    at += bytes;
    return v;
  }
  bool Skip(uint64_t n) {
    bool whole = CanRead(n);
    at = whole ? at + n : size;
    return whole;
  }
  bool Seek(uint64_t to) {
    if (to > size) return false;
    at = to;
    return true;
  }
  // The next n bytes (as many as there are) as a cursor of their own; this
  // one skips them.
  Cursor Chunk(uint64_t n) {
    Cursor chunk{data + at, std::min(n, size - at)};
    Skip(n);
    return chunk;
  }
};

uint32_t Field(const uint8_t* data, size_t size, uint64_t at, unsigned bytes) {
  Cursor c{data, size, at};
  return c.Read(bytes);
}

bool Has(const uint8_t* data, size_t size, size_t at, const char* text) {
  size_t n = std::strlen(text);
  return at + n <= size && std::memcmp(data + at, text, n) == 0;
}

ModuleFormat DetectModuleFormat(const uint8_t* data, size_t size) {
  if (Has(data, size, 0, "Extended Module: ")) return ModuleFormat::kXm;
  if (Has(data, size, 0, "IMPM")) return ModuleFormat::kIt;
  return ModuleFormat::kUnknown;
}

// An XM's patterns follow its header (from version 1.04; before, they follow
// the instruments and are left to the loader's bound). Each pattern's header
// gives its length, its rows (none: 64) and its packed size; the player seeks
// by the length from where the header began, then skips the packed cells.
uint64_t XmPatternBytes(const uint8_t* data, size_t size, uint32_t channels) {
  constexpr uint64_t kHeaderEnd = 80;
  const uint32_t version = Field(data, size, 58, 2), orders = Field(data, size, 64, 2);
  const uint32_t patterns = Field(data, size, 70, 2), instruments = Field(data, size, 72, 2);
  Cursor f{data, size, kHeaderEnd};
  // A file too short for its tables is no XM to the player.
  if (size < kHeaderEnd || !f.CanRead(orders + 4ull * (patterns + instruments))) return 0;
  if (version < 0x0104) return 0;
  f.Skip(orders);
  f.Seek(static_cast<uint32_t>(Field(data, size, 60, 4) + 60));  // (a sum of 32 bits, as the player's)
  uint64_t bytes = 0;
  for (uint32_t p = 0; p < patterns && bytes <= kMaxModuleLoadBytes; p++) {
    const uint64_t start = f.at;
    const uint32_t length = f.Read(4);
    f.Skip(1);
    uint32_t rows = f.Read(2);
    const uint32_t packed = f.Read(2);
    rows = rows == 0 ? 64 : std::min(rows, kMaxRows);
    f.Seek(start + length);
    f.Skip(packed);
    bytes += uint64_t{rows} * channels * kCellBytes;
  }
  return bytes;
}

// The channels an IT's pattern uses, as the player finds them: a cell's
// first byte names its channel (and, with its top bit, a new mask for it);
// a channel whose mask holds a note, instrument, volume or effect is used.
uint32_t ItChannelsUsed(Cursor cells, uint32_t rows, uint32_t channels) {
  std::array<uint8_t, 128> mask{};
  for (uint32_t row = 0; row < rows && cells.CanRead(1);) {
    const uint32_t b = cells.Read(1);
    if (b == 0) {
      row++;
      continue;
    }
    const uint32_t channel = (b & 0x7F) != 0 ? (b & 0x7F) - 1 : 0;
    if (b & 0x80) mask[channel] = static_cast<uint8_t>(cells.Read(1));
    const uint32_t m = mask[channel];
    if ((m & 0x0F) != 0) channels = std::max(channels, channel + 1);
    cells.Skip(((m & 1) != 0) + ((m & 2) != 0) + ((m & 4) != 0) + ((m & 8) != 0) * 2u);
  }
  return channels;
}

// An MPTM is an IT of OpenMPT's versions whose last four bytes point at the
// mark "228".
bool IsMptm(const uint8_t* data, size_t size, uint32_t madeWith) {
  if (madeWith <= 0x888 || madeWith > 0xFFF || size < 4) return false;
  const uint32_t mark = Field(data, size, size - 4, 4);
  return mark >= 0x100 && mark < size && Has(data, size, mark, "228");
}

// An IT's patterns: each of the table's offsets leads to a header of its
// packed length and rows (1 to 1024, else the pattern is left out); an
// offset of 0 or past the end is an empty pattern of 64 rows. Every pattern
// has as many channels as the most any pattern uses.
uint64_t ItPatternBytes(const uint8_t* data, size_t size, uint32_t& channels) {
  constexpr uint64_t kHeaderEnd = 0xC0;
  const uint32_t orders = Field(data, size, 0x20, 2), instruments = Field(data, size, 0x22, 2);
  const uint32_t samples = Field(data, size, 0x24, 2), patterns = Field(data, size, 0x26, 2);
  const uint32_t madeWith = Field(data, size, 0x28, 2);
  channels = 1;
  Cursor f{data, size, kHeaderEnd};
  if (size < kHeaderEnd || instruments > 255 || samples >= 4000 ||
      !f.CanRead(orders + 4ull * (instruments + samples + patterns)))
    return 0;
  const bool mptm = IsMptm(data, size, madeWith);
  // Some early MPTM files keep another order list: left to the loader's bound.
  if (mptm && madeWith > 0x88A && madeWith <= 0x88D) return 0;
  const uint64_t table = kHeaderEnd + orders + 4ull * (instruments + samples);
  const uint32_t read = std::min(patterns, mptm ? kMaxMptmPatterns : kMaxItPatterns);
  auto header = [&](uint32_t p, uint32_t& length, uint32_t& rows) {
    const uint32_t offset = Field(data, size, table + 4ull * p, 4);
    if (offset == 0 || !f.Seek(offset)) return false;
    length = f.Read(2);
    rows = f.Read(2);
    return true;
  };
  for (uint32_t p = 0; p < read; p++) {
    uint32_t length = 0, rows = 0;
    if (!header(p, length, rows) || rows < 1 || rows > kMaxRows || !f.Skip(4)) continue;
    channels = ItChannelsUsed(f.Chunk(length), rows, channels);
  }
  uint64_t bytes = 0;
  for (uint32_t p = 0; p < read; p++) {
    uint32_t length = 0, rows = 64;
    if (header(p, length, rows) && (!f.Skip(4) || rows < 1 || rows > kMaxRows)) continue;
    bytes += uint64_t{rows} * channels * kCellBytes;
  }
  return bytes;
}

}  // namespace

uint16_t CheckModuleCost(const uint8_t* data, size_t size, ModuleCost& cost) {
  cost = ModuleCost{};
  if (size == 0) return 3;
  cost.format = DetectModuleFormat(data, size);
  switch (cost.format) {
    case ModuleFormat::kUnknown: return 0;
    case ModuleFormat::kXm:
      cost.channels = Field(data, size, 68, 2);
      if (cost.channels == 0 || cost.channels > kMaxModuleChannels) return 1;
      cost.patternBytes = XmPatternBytes(data, size, cost.channels);
      break;
    case ModuleFormat::kIt:
      cost.patternBytes = ItPatternBytes(data, size, cost.channels);
      if (cost.channels > kMaxModuleChannels) return 1;
      break;
  }
  return cost.patternBytes > kMaxModuleLoadBytes ? 4 : 0;
}

}  // namespace soundkit
