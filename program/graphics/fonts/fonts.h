// The seven built-in 8 x 16 bitmap fonts, 4,096 bytes each, one after the
// other: glyph c of font f is FontData[f - 1][16c .. 16c + 15], byte j its
// pixel row j, bit 7 the leftmost pixel. All follow code page 437.
#pragma once
#include <cstdint>

constexpr int kFontCount = 7;
constexpr int kFontBytes = 4096;

extern const uint8_t FontData[kFontCount][kFontBytes];
