/*
 * Programs the VGA palette through its ports, paced by the vertical retrace. Both fades step a
 * working copy one level per retrace and leave StoredPalette alone, so FadeIn can restore what
 * FadeOut darkened. HighlightRow recolours rows through palette entries without redrawing pixels.
 */
#include "graphics/palette.h"

#include "input/pointer.h"
#include "platform/vga_ports.h"

uint8_t StoredPalette[768];

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  VgaPortOut(0x3C8, index);
  VgaPortOut(0x3C9, red);
  VgaPortOut(0x3C9, green);
  VgaPortOut(0x3C9, blue);
}

void WaitRetrace() {
  while ((VgaPortIn(0x3DA) & 8) == 0) {
  }
  while ((VgaPortIn(0x3DA) & 8) != 0) {
  }
}

namespace {

void SetDacFromWorking(int i, const uint8_t* working) {
  SetDacEntry(static_cast<uint8_t>(i), working[3 * i], working[3 * i + 1], working[3 * i + 2]);
}

}  // namespace

void FadeIn(uint8_t first, uint8_t last) {
  uint8_t working[768] = {};
  bool done;
  do {
    // A stored level of 40 is reached on pass 40; the first pass that changes nothing ends the
    // loop.
    done = true;
    WaitRetrace();
    for (int i = first; i <= last; i++) {
      for (int c = 0; c < 3; c++) {
        if (working[3 * i + c] < StoredPalette[3 * i + c]) {
          working[3 * i + c]++;
          done = false;
        }
      }
      SetDacFromWorking(i, working);
    }
  } while (!done);
}

void FadeOut(uint8_t first, uint8_t last) {
  uint8_t working[768];
  for (int i = 0; i < 768; i++) working[i] = StoredPalette[i];
  bool done;
  do {
    done = true;
    WaitRetrace();
    // An int counter, because a uint8_t could never pass a last of 255.
    for (int i = first; i <= last; i++) {
      for (int c = 0; c < 3; c++) {
        if (working[3 * i + c] > 0) {
          working[3 * i + c]--;
          done = false;
        }
      }
      SetDacFromWorking(i, working);
    }
  } while (!done);
}

void HighlightRow(uint8_t noHighlight) {
  WaitRetrace();
  uint16_t row = static_cast<uint16_t>(Pointer.y / 16);
  // Row 24 is past the end, so the first loop whitens rows 6 to 23 and none turns yellow.
  if (noHighlight != 0) row = 24;
  for (int r = 6; r <= row - 1; r++) SetDacEntry(static_cast<uint8_t>(123 + r), 63, 63, 63);
  // A pointer y of 200 gives row 12, entry 135.
  if (row >= 6 && row <= 23) SetDacEntry(static_cast<uint8_t>(123 + row), 63, 63, 0);
  for (int r = row + 1; r <= 23; r++) SetDacEntry(static_cast<uint8_t>(123 + r), 63, 63, 63);
}
