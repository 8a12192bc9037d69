#include "graphics/text.h"

#include "graphics/fonts/fonts.h"
#include "graphics/video_surface.h"
#include "platform/screen_text.h"
#include "platform/video_bios.h"

uint8_t currentFont = 1;

void ResetTextState() { currentFont = 1; }

namespace {

// One glyph, pixel by pixel through PutPixel: the shadow of each set bit
// before the bit itself, rows top to bottom, bits left to right.
void DrawGlyphByPixels(uint16_t x, uint16_t y, uint16_t colour, const uint8_t* glyph, uint8_t shadow) {
  for (int j = 0; j < 16; j++) {
    uint8_t bits = glyph[j];
    for (int k = 0; k < 8; k++) {
      if (bits & (0x80 >> k)) {
        if (shadow != 0) PutPixel(static_cast<uint16_t>(x + k - 1), static_cast<uint16_t>(y + j + 4), 0);
        PutPixel(static_cast<uint16_t>(x + k), static_cast<uint16_t>(y + j + 3), colour);
      }
    }
  }
}

// The same glyph written straight into the window, when every pixel it can
// touch (its 16 rows from y + 3, its shadow's 16 rows from y + 4 and one
// column to the left) lies on the screen and in one bank. PutPixel would
// then select that bank at the first set bit and only there, note it as
// lastPutWindow at every set bit, and write each pixel at its offset's low
// 16 bits: the same writes in the same order, without a bank test per
// pixel. A glyph that does not fit, or a colour above 255 (PutPixel's
// glyph pixels drop out, the shadows stay), goes pixel by pixel. Writes to
// the same row keep their order: a glyph row's shadow lands on the next
// pixel row, which the following glyph row then covers, and the next
// glyph's shadow covers this glyph's column 7.
bool DrawGlyphDirect(uint16_t x, uint16_t y, uint16_t colour, const uint8_t* glyph, uint8_t shadow) {
  if (colour > 255) return false;
  if (shadow != 0 && x == 0) return false;  // the shadow of column 0 falls off the left edge
  uint32_t left = shadow != 0 ? static_cast<uint32_t>(x) - 1 : x;
  uint32_t bottom = static_cast<uint32_t>(y) + (shadow != 0 ? 19 : 18);
  if (static_cast<uint32_t>(x) + 7 >= Video.width || bottom >= Video.height) return false;
  uint32_t first = (static_cast<uint32_t>(y) + 3) * Video.width + left;
  uint32_t last = bottom * Video.width + x + 7;
  uint32_t bank = first / Video.bankBytes;
  if (last / Video.bankBytes != bank) return false;
  uint8_t any = 0;
  for (int j = 0; j < 16; j++) any |= glyph[j];
  if (any == 0) return true;
  uint16_t window = static_cast<uint16_t>(bank * Video.bankStep);
  Video.lastPutWindow = window;
  if (bank != Video.currentBank) {
    VesaSetWindow(window);
    Video.currentBank = static_cast<uint16_t>(bank);
  }
  uint8_t* memory = VideoWindow();
  uint8_t ink = static_cast<uint8_t>(colour);
  uint32_t line = (static_cast<uint32_t>(y) + 3) * Video.width + x;
  for (int j = 0; j < 16; j++, line += Video.width) {
    uint8_t bits = glyph[j];
    if (bits == 0) continue;
    if (shadow != 0) {
      uint32_t below = line + Video.width - 1;
      for (int k = 0; k < 8; k++)
        if (bits & (0x80 >> k)) memory[(below + k) & 0xFFFF] = 0;
    }
    for (int k = 0; k < 8; k++)
      if (bits & (0x80 >> k)) memory[(line + k) & 0xFFFF] = ink;
  }
  return true;
}

void DrawTextWith(uint16_t col, uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow,
                  bool direct) {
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
