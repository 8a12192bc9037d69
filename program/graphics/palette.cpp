#include "program/graphics/palette.h"

#include "program/graphics/text.h"

#include "pc/vga_ports.h"

uint8_t StoredPalette[768];

void ResetPaletteState() {
  for (uint8_t& b : StoredPalette) b = 0;
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  VgaPortOut(0x3C8, index);
  VgaPortOut(0x3C9, red);
  VgaPortOut(0x3C9, green);
  VgaPortOut(0x3C9, blue);
}

void WaitRetrace() {
  while ((VgaPortIn(0x3DA) & 8) == 0) {}
  while ((VgaPortIn(0x3DA) & 8) != 0) {}
}

namespace {

// One fade: every pass waits for a retrace, moves each component of entries
// first to last one step towards its goal (the stored colour when fading
// in, black when fading out) and writes the entries; it ends after a pass
// that changed nothing.
void Fade(uint8_t first, uint8_t last, bool in) {
  uint8_t working[768];
  for (int i = 0; i < 768; i++) working[i] = in ? 0 : StoredPalette[i];
  bool done;
  do {
    done = true;
    WaitRetrace();
    for (int i = first; i <= last; i++) {
      for (int c = 0; c < 3; c++) {
        uint8_t& v = working[3 * i + c];
        if (in && v < StoredPalette[3 * i + c]) {
          v++;
          done = false;
        } else if (!in && v > 0) {
          v--;
          done = false;
        }
      }
      SetDacEntry(static_cast<uint8_t>(i), working[3 * i], working[3 * i + 1], working[3 * i + 2]);
    }
  } while (!done);
}

}  // namespace

void FadeIn(uint8_t first, uint8_t last) { Fade(first, last, true); }

void FadeOut(uint8_t first, uint8_t last) { Fade(first, last, false); }

void HighlightRow(uint8_t noHighlight, uint16_t pointerY) {
  WaitRetrace();
  uint16_t row = static_cast<uint16_t>(pointerY / kCellHeight);
  if (noHighlight != 0) row = kLastLineRow + 1;
  for (int r = kFirstLineRow; r <= row - 1; r++) SetDacEntry(static_cast<uint8_t>(RowColour(r)), 63, 63, 63);
  if (row >= kFirstLineRow && row <= kLastLineRow) SetDacEntry(static_cast<uint8_t>(RowColour(row)), 63, 63, 0);
  for (int r = row + 1; r <= kLastLineRow; r++) SetDacEntry(static_cast<uint8_t>(RowColour(r)), 63, 63, 63);
}
