// The box-drawing characters (B3h..DAh), drawn by rule for every font.
#pragma once
#include "tools/fontgen/glyph_ops.h"

// Sets rows r0 to r1 of columns c0 to c1.
void FillRect(Glyph& g, int r0, int r1, int c0, int c1);
// The box-drawing character of code (B3h..DAh); thick draws a double line
// as one solid bar.
Glyph BoxGlyph(int code, bool thick);
