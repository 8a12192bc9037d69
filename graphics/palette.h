// The DAC palette: the picture's stored palette, fades and the row highlight.
#pragma once
#include <cstdint>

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
