#include "program/graphics/text.h"

#include <array>
#include <bit>
#include <cstring>

#include "program/graphics/fonts/fonts.h"
#include "program/graphics/video_surface.h"
#include "pc/screen_text.h"
#include "pc/video_bios.h"

uint8_t currentFont = kStartFont;

void ResetTextState() { currentFont = kStartFont; }

namespace {

// Row j of a glyph, pixel by pixel through PutPixel: the shadow of each set
// bit before the bit itself, bits left to right.
void DrawGlyphRowByPixels(uint16_t x, uint16_t y, int j, uint8_t bits, uint16_t colour, uint8_t shadow) {
  for (int k = 0; k < 8; k++) {
    if (bits & (0x80 >> k)) {
      if (shadow != 0) PutPixel(static_cast<uint16_t>(x + k - 1), static_cast<uint16_t>(y + j + 4), 0);
      PutPixel(static_cast<uint16_t>(x + k), static_cast<uint16_t>(y + j + 3), colour);
    }
  }
}

// One glyph, pixel by pixel, rows top to bottom.
void DrawGlyphByPixels(uint16_t x, uint16_t y, uint16_t colour, const uint8_t* glyph, uint8_t shadow) {
  for (int j = 0; j < 16; j++) DrawGlyphRowByPixels(x, y, j, glyph[j], colour, shadow);
}

// A glyph row's 8 bits as a mask of 8 bytes, pixel k in byte k of a
// little-endian word: 0xFF where bit 7 - k is set.
constexpr std::array<uint64_t, 256> kRowMasks = [] {
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; bits++)
    for (int k = 0; k < 8; k++)
      if (bits & (0x80 >> k)) masks[bits] |= uint64_t{0xFF} << (8 * k);
  return masks;
}();

// The set bits of one glyph row in colour ink at offset, offset + 1, ... of
// the window (each address the offset's low 16 bits): as one word where
// the 8 bytes lie in the window one after the other.
void PutGlyphRow(uint8_t* memory, uint32_t offset, uint8_t bits, uint8_t ink) {
  uint32_t address = offset & 0xFFFF;
  if (std::endian::native == std::endian::little && address <= 65536 - 8) {
    uint64_t mask = kRowMasks[bits];
    uint64_t word;
    std::memcpy(&word, memory + address, 8);
    word = (word & ~mask) | (mask & (uint64_t{0x0101010101010101} * ink));
    std::memcpy(memory + address, &word, 8);
    return;
  }
  for (int k = 0; k < 8; k++)
    if (bits & (0x80 >> k)) memory[(offset + k) & 0xFFFF] = ink;
}

// The same glyph written straight into the window where the whole glyph,
// with its shadow, lies on the screen; row by row, each row whose pixels
// (its 8 from (x, y + j + 3), its shadow's 8 from (x - 1, y + j + 4)) lie in
// one bank. PutPixel would then select that bank at the row's first set
// bit if it is not selected already, note it as lastPutWindow, and write
// each pixel at its offset's low 16 bits: the same writes, the same window
// moves, without a bank test per pixel. A row across two banks goes pixel
// by pixel (PutPixel moves the window to and fro as it goes), and so does a
// glyph beyond an edge of the screen or in a colour above 255 (PutPixel's
// glyph pixels drop out, the shadows stay). The order of writes to the
// same pixel is kept: a glyph row's shadow lands on the next pixel row,
// which the following glyph row then covers, and the next glyph's shadow
// covers this glyph's column 7.
bool DrawGlyphDirect(uint16_t x, uint16_t y, uint16_t colour, const uint8_t* glyph, uint8_t shadow) {
  if (colour > 255) return false;
  if (shadow != 0 && x == 0) return false;  // the shadow of column 0 falls off the left edge
  uint32_t bottom = static_cast<uint32_t>(y) + (shadow != 0 ? 19 : 18);
  if (static_cast<uint32_t>(x) + 7 >= Video.width || bottom >= Video.height) return false;
  const uint32_t width = Video.width;
  const uint8_t ink = static_cast<uint8_t>(colour);
  uint8_t* memory = nullptr;  // the window, fetched again after it moves
  uint32_t line = (static_cast<uint32_t>(y) + 3) * width + x;
  uint32_t bank = line / Video.bankBytes;
  uint32_t bankEnd = (bank + 1) * Video.bankBytes;     // rows only go down: the bank changes at most here
  const uint32_t reach = shadow != 0 ? width + 6 : 7;  // the last offset a row writes, past its first pixel
  if (line + 15 * width + reach < bankEnd) {
    // The whole glyph in one bank: selected at the first set bit.
    uint8_t any = 0;
    for (int j = 0; j < 16; j++) any |= glyph[j];
    if (any == 0) return true;
    uint16_t window = static_cast<uint16_t>(bank * Video.bankStep);
    Video.lastPutWindow = window;
    if (bank != Video.currentBank) {
      VesaSetWindow(window);
      Video.currentBank = static_cast<uint16_t>(bank);
    }
    memory = VideoWindow();
    for (int j = 0; j < 16; j++, line += width) {
      uint8_t bits = glyph[j];
      if (bits == 0) continue;
      if (shadow != 0) PutGlyphRow(memory, line + width - 1, bits, 0);
      PutGlyphRow(memory, line, bits, ink);
    }
    return true;
  }
  for (int j = 0; j < 16; j++, line += width) {
    uint8_t bits = glyph[j];
    if (bits == 0) continue;
    if (line >= bankEnd) {
      bank = line / Video.bankBytes;
      bankEnd = (bank + 1) * Video.bankBytes;
    }
    if (line + reach >= bankEnd) {
      DrawGlyphRowByPixels(x, y, j, bits, colour, shadow);
      memory = nullptr;
      continue;
    }
    uint16_t window = static_cast<uint16_t>(bank * Video.bankStep);
    Video.lastPutWindow = window;
    if (bank != Video.currentBank) {
      VesaSetWindow(window);
      Video.currentBank = static_cast<uint16_t>(bank);
      memory = nullptr;
    }
    if (!memory) memory = VideoWindow();
    if (shadow != 0) PutGlyphRow(memory, line + width - 1, bits, 0);
    PutGlyphRow(memory, line, bits, ink);
  }
  return true;
}

void DrawTextWith(uint16_t col, uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow, bool direct) {
  uint16_t x = static_cast<uint16_t>(col * 8);
  uint16_t y = static_cast<uint16_t>(row * 16);
  ScreenTextDrawn(col, row, currentFont, text.chars, text.length);
  for (int i = 0; i < text.length; i++) {
    uint8_t c = text.chars[i];
    if (c >= 1 && c <= 7) {
      currentFont = c;
    } else if (c == 13) {
      y = static_cast<uint16_t>(y + 16);
      x = static_cast<uint16_t>(col * 8);
    } else if (c >= 32) {
      const uint8_t* glyph = &FontData[currentFont - 1][c * 16];
      if (!direct || !DrawGlyphDirect(x, y, colour, glyph, shadow)) DrawGlyphByPixels(x, y, colour, glyph, shadow);
      x = static_cast<uint16_t>(x + 8);
    }
  }
  SetWindow(Video.lastPutWindow);
}

}  // namespace

void DrawText(uint16_t col, uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow) {
  DrawTextWith(col, row, colour, text, shadow, true);
}

void DrawTextByPixels(uint16_t col, uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow) {
  DrawTextWith(col, row, colour, text, shadow, false);
}
