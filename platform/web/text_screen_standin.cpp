/*
 * Keeps a grid of coloured characters with a cursor, and turns it into pixels. TextPut and
 * TextClear alter the grid and set changed, which nothing here clears again, while TextRenderRgba
 * only reads. Moves past the right edge or the last row go through NewLine, so the cursor stays
 * inside the grid.
 */
#include "platform/web/text_screen_standin.h"

#include <cstring>

namespace web {

namespace {

void NewLine(TextScreen& s) {
  if (++s.row < kTextRows) return;
  // Source and target rows overlap, which memmove allows and memcpy does not.
  std::memmove(&s.cells[0], &s.cells[1], sizeof(s.cells[0]) * (kTextRows - 1));
  for (TextCell& cell : s.cells[kTextRows - 1]) cell = TextCell{' ', s.colour};
  s.row = kTextRows - 1;
}

void PutGlyph(TextScreen& s, uint8_t byte) {
  s.cells[s.row][s.column] = TextCell{byte, s.colour};
  // Wraps as soon as column 79 is filled, so column never rests at 80.
  if (++s.column == kTextColumns) {
    s.column = 0;
    NewLine(s);
  }
}

}  // namespace

void TextClear(TextScreen& s) {
  for (auto& line : s.cells)
    for (TextCell& cell : line) cell = TextCell{' ', s.colour};
  s.row = s.column = 0;
  s.changed = true;
}

void TextPut(TextScreen& s, uint8_t byte) {
  s.changed = true;
  switch (byte) {
    case 7: return;
    case 8:
      if (s.column > 0) s.column--;
      return;
    case 9:
      // Writes at least one blank: column 8 goes on to 16. From column 77 three blanks wrap to
      // column 0, which also ends the loop.
      do PutGlyph(s, ' ');
      while (s.column % 8 != 0);
      return;
    // Only the row changes; the column returns to 0 with byte 13.
    case 10: NewLine(s); return;
    case 13: s.column = 0; return;
    default: PutGlyph(s, byte);
  }
}

void TextRenderRgba(const TextScreen& s, const uint8_t font[4096], uint8_t* rgba) {
  constexpr int kWidth = kTextColumns * 8;
  for (int r = 0; r < kTextRows; r++) {
    for (int c = 0; c < kTextColumns; c++) {
      const TextCell& cell = s.cells[r][c];
      uint8_t level = (cell.colour & 8) ? 255 : 170;
      const uint8_t* glyph = font + 16 * cell.character;
      for (int j = 0; j < 16; j++) {
        uint8_t* p = rgba + (static_cast<size_t>(r * 16 + j) * kWidth + c * 8) * 4;
        for (int i = 0; i < 8; i++, p += 4) {
          // The highest bit of a glyph row is its leftmost pixel.
          uint8_t v = (glyph[j] & (0x80 >> i)) ? level : 0;
          p[0] = p[1] = p[2] = v;
          p[3] = 255;
        }
      }
    }
  }
}

}  // namespace web
