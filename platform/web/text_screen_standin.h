// The 80 x 25 text screen of the web backend: the BIOS teletype's model of
// what the console shows and its pixels in the 8 x 16 text font.
#pragma once
#include <cstddef>
#include <cstdint>

namespace web {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

struct TextCell {
  uint8_t character = ' ';
  uint8_t colour = 7;
};

struct TextScreen {
  TextCell cells[kTextRows][kTextColumns];
  int row = 0;
  int column = 0;
  uint8_t colour = 7;
  bool changed = true;
};

void TextClear(TextScreen& screen);
// One byte as the teletype writes it: bell, backspace, tab, line feed and
// carriage return act, everything else is a glyph.
void TextPut(TextScreen& screen, uint8_t byte);
// The screen as 640 x 400 RGBA pixels (bytes R, G, B, A): bright colours
// white, the others light grey, on black.
void TextRenderRgba(const TextScreen& screen, const uint8_t font[4096], uint8_t* rgba);

}  // namespace web
