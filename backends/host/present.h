// Presenting the VESA screen: palette indices through the DAC to 32-bit
// pixels in the window's own layout (ARGB8888, XRGB8888, their BGR and
// RGBA orders), the same colours as pc::RenderScreenRgb; which rows of a
// frame look different from the one shown, through its indices or its
// palette. Header-only, so that the benchmark and
// the tests can use it without the host library.
#pragma once
#include <cstdint>
#include <cstring>

namespace host {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Where each 8-bit component lies in a 32-bit pixel; every other bit (alpha,
// or the unused byte) is set.
struct PixelLayout {
  int red = 16, green = 8, blue = 0;
  bool operator==(const PixelLayout&) const = default;
};
constexpr PixelLayout kArgbLayout{};

inline uint32_t PackPixel(uint32_t r, uint32_t g, uint32_t b, PixelLayout layout) {
  uint32_t others = ~(0xFFu << layout.red | 0xFFu << layout.green | 0xFFu << layout.blue);
  return others | r << layout.red | g << layout.green | b << layout.blue;
}

// An ARGB8888 value (0xAARRGGBB) in `layout`.
inline uint32_t FromArgb(uint32_t argb, PixelLayout layout) {
  return PackPixel(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, layout);
}

// 6-bit DAC components (top two bits ignored) widened to 8 bits: the top
// bits repeat in the low ones, so 63 becomes 255 and 0 stays 0.
inline uint32_t DacComponentTo8(uint8_t v) {
  v &= 63;
  return static_cast<uint32_t>((v << 2) | (v >> 4));
}

inline void BuildPalette(const uint8_t dac[768], PixelLayout layout, uint32_t palette[256]) {
  for (int i = 0; i < 256; i++)
    palette[i] = PackPixel(DacComponentTo8(dac[3 * i]), DacComponentTo8(dac[3 * i + 1]),
                           DacComponentTo8(dac[3 * i + 2]), layout);
}

inline void BuildPaletteArgb(const uint8_t dac[768], uint32_t palette[256]) { BuildPalette(dac, kArgbLayout, palette); }

// One row of 640 palette indices into `scale` times as many pixels.
inline void ConvertRow(const uint8_t* source, const uint32_t palette[256], uint32_t* row, int scale) {
  if (scale == 1) {
    for (int x = 0; x < kScreenWidth; x++) row[x] = palette[source[x]];
    return;
  }
  for (int x = 0; x < kScreenWidth; x++)
    for (int i = 0; i < scale; i++) *row++ = palette[source[x]];
}

// The visible 640 x 480 of video memory into pixels with `pitch` bytes per row.
inline void ConvertScreenArgb(const uint8_t* vram, const uint32_t palette[256], void* pixels, int pitch) {
  for (int y = 0; y < kScreenHeight; y++)
    ConvertRow(vram + y * kScreenWidth, palette,
               reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<long>(y) * pitch), 1);
}

// The rows of a frame that differ from the shown one, as runs of rows: a
// gap of unchanged rows shorter than kJoinedGap between two changed ones is
// taken into the run, so that a page of text is a few runs rather than one
// per line of glyphs. Every row of a run is drawn again.
struct RowRun {
  int first, count;
};
constexpr int kJoinedGap = 16;
constexpr int kMaxRuns = kScreenHeight / (kJoinedGap + 1) + 1;

// Marks the palette entries whose colour differs between two DACs; answers
// how many there are.
inline int ChangedEntries(const uint8_t* shown, const uint8_t* dac, bool entries[256]) {
  int n = 0;
  for (int i = 0; i < 256; i++) {
    entries[i] = std::memcmp(shown + 3 * i, dac + 3 * i, 3) != 0;
    n += entries[i];
  }
  return n;
}

// Whether a row of palette indices shows any of the marked entries.
inline bool ShowsAny(const uint8_t* row, const bool entries[256]) {
  bool any = false;
  for (int x = 0; x < kScreenWidth; x++) any |= entries[row[x]];
  return any;
}

// Fills `runs` (room for kMaxRuns) with the rows of `frame` to draw again
// against `shown`, each kScreenWidth bytes: those whose indices differ, and
// where `entries` marks palette entries that changed (null: none), those
// that show one of them. Answers how many runs there are.
inline int ChangedRows(const uint8_t* shown, const uint8_t* frame, const bool* entries, RowRun* runs) {
  int n = 0;
  for (int y = 0; y < kScreenHeight; y++) {
    size_t at = static_cast<size_t>(y) * kScreenWidth;
    if (std::memcmp(shown + at, frame + at, kScreenWidth) == 0 && !(entries && ShowsAny(frame + at, entries))) continue;
    if (n > 0 && y - (runs[n - 1].first + runs[n - 1].count) < kJoinedGap) {
      runs[n - 1].count = y + 1 - runs[n - 1].first;
    } else {
      runs[n++] = {y, 1};
    }
  }
  return n;
}

// What the window shows of the graphics screen, kept so that a new frame
// draws again only the rows it changes: those whose palette indices
// differ, and those that show a palette entry whose colour changed (every
// row where a fade changes many entries at once).
struct ShownGraphics {
  // Palette entries changed at once up to which only the rows that show
  // them are looked for (a menu's highlight moves two).
  static constexpr int kMostEntriesLookedFor = 16;
  alignas(64) uint8_t vram[kScreenWidth * kScreenHeight] = {};
  uint8_t dac[768] = {};

  // Takes `frame` (640 x 480 indices) and `newDac` as shown; fills `runs`
  // (room for kMaxRuns) with the rows to draw again, every row when `full`,
  // and answers how many runs; `paletteChanged`: whether any colour changed,
  // shown or not.
  int Take(const uint8_t* frame, const uint8_t* newDac, bool full, RowRun* runs, bool& paletteChanged) {
    bool entries[256];
    int changedEntries = full ? 256 : ChangedEntries(dac, newDac, entries);
    paletteChanged = changedEntries > 0;
    int count = 0;
    if (changedEntries > kMostEntriesLookedFor) {
      runs[count++] = {0, kScreenHeight};
    } else if (changedEntries > 0 || std::memcmp(vram, frame, sizeof vram) != 0) {
      count = ChangedRows(vram, frame, changedEntries > 0 ? entries : nullptr, runs);
    }
    for (int i = 0; i < count; i++) {
      size_t at = static_cast<size_t>(runs[i].first) * kScreenWidth;
      std::memcpy(vram + at, frame + at, static_cast<size_t>(runs[i].count) * kScreenWidth);
    }
    std::memcpy(dac, newDac, sizeof dac);
    return count;
  }
};

}  // namespace host
