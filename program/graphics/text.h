// Text in graphics mode: DrawText on the 80 x 30 grid of 8 x 16 cells.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"

// The text grid: cells of 8 x 16 pixels, 80 columns by 30 rows.
constexpr uint16_t kCellWidth = 8;
constexpr uint16_t kCellHeight = 16;
// The first pixel row of text row `row`.
constexpr uint16_t RowTop(uint16_t row) { return static_cast<uint16_t>(row * kCellHeight); }

// The font in effect, 1 to 7; changed only by codes 1 to 7 in drawn text.
extern uint8_t currentFont;
// The font codes the program passes: the font in effect from the start, the
// articles' font, and the font a section menu's pages open in.
constexpr uint8_t kStartFont = 1;
constexpr uint8_t kArticleFont = 7;
constexpr uint8_t kSectionMenuFont = 4;
// Part of ResetGraphicsState.
void ResetTextState();

void DrawText(uint16_t col, uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow);

// The same drawing through PutPixel for every pixel, as DrawText does it
// where a glyph crosses a bank or an edge of the screen: the reference that
// DrawText's direct writes are checked against.
void DrawTextByPixels(uint16_t col, uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow);
