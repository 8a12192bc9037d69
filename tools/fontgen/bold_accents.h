// Font 1's accented letters, composed from its own letters under accents
// drawn for the face.
#pragma once
#include <array>

#include "tools/fontgen/glyph_ops.h"

// Puts the composed letters into font (font 1, its letters already in place).
void ComposeBoldAccented(std::array<Glyph, 256>& font);
