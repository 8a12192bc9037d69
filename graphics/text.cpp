#include "graphics/text.h"

#include "graphics/fonts/fonts.h"
#include "graphics/video_surface.h"

uint8_t currentFont = 1;

void ResetTextState() { currentFont = 1; }

void DrawText(uint16_t col, uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow) {
  uint16_t x = static_cast<uint16_t>(col * 8);
  uint16_t y = static_cast<uint16_t>(row * 16);
  for (int i = 0; i < text.length; i++) {
    uint8_t c = text.chars[i];
    if (c >= 1 && c <= 7) {
      currentFont = c;
    } else if (c == 13) {
      y = static_cast<uint16_t>(y + 16);
      x = static_cast<uint16_t>(col * 8);
    } else if (c >= 32) {
      const uint8_t* glyph = &FontData[currentFont - 1][c * 16];
      for (int j = 0; j < 16; j++) {
        uint8_t bits = glyph[j];
        for (int k = 0; k < 8; k++) {
          if (bits & (0x80 >> k)) {
            if (shadow != 0) PutPixel(static_cast<uint16_t>(x + k - 1), static_cast<uint16_t>(y + j + 4), 0);
            PutPixel(static_cast<uint16_t>(x + k), static_cast<uint16_t>(y + j + 3), colour);
          }
        }
      }
      x = static_cast<uint16_t>(x + 8);
    }
  }
  SetWindow(Video.lastPutWindow);
}
