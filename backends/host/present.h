// Presenting the VESA screen: palette indices through the DAC to 32-bit
// ARGB pixels (the layout of SDL_PIXELFORMAT_ARGB8888), the same colours as
// pc::RenderScreenRgb. Header-only, so the benchmark can use it without the
// host library.
#pragma once
#include <cstdint>

namespace host {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// 6-bit DAC components (top two bits ignored) widened to 8 bits: the top
// bits repeat in the low ones, so 63 becomes 255 and 0 stays 0.
inline uint32_t DacComponentTo8(uint8_t v) {
  v &= 63;
  return static_cast<uint32_t>((v << 2) | (v >> 4));
}

inline void BuildPaletteArgb(const uint8_t dac[768], uint32_t palette[256]) {
  for (int i = 0; i < 256; i++) {
    palette[i] = 0xFF000000u | DacComponentTo8(dac[3 * i]) << 16 | DacComponentTo8(dac[3 * i + 1]) << 8 |
                 DacComponentTo8(dac[3 * i + 2]);
  }
}

// The visible 640 x 480 of video memory into pixels with `pitch` bytes per row.
inline void ConvertScreenArgb(const uint8_t* vram, const uint32_t palette[256], void* pixels, int pitch) {
  for (int y = 0; y < kScreenHeight; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<long>(y) * pitch);
    const uint8_t* source = vram + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; x++) row[x] = palette[source[x]];
  }
}

}  // namespace host
