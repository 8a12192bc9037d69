// The DAC palette: the picture's stored palette, fades and the row highlight.
#pragma once
#include <cstdint>

// The rows of lines (a page's 18 lines, the main menu's items) have a DAC
// entry each: a line on text row r is drawn in colour 123 + r (entries 129 to
// 146), which HighlightRow switches between white and yellow.
constexpr uint16_t kFirstLineRow = 6;
constexpr uint16_t kLastLineRow = 23;
constexpr uint16_t RowColour(uint16_t row) { return static_cast<uint16_t>(123 + row); }

extern uint8_t StoredPalette[768];
// Part of ResetGraphicsState.
void ResetPaletteState();

// Sets one DAC entry, its index written first.
void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Returns when a vertical retrace has just ended.
void WaitRetrace();
void FadeIn(uint8_t first, uint8_t last);
void FadeOut(uint8_t first, uint8_t last);
// Lights the text row under the pointer (entries 129 to 146), or none. The
// pointer's y position in pixels is passed by the caller (PointerState lies
// in a layer above).
void HighlightRow(uint8_t noHighlight, uint16_t pointerY);
