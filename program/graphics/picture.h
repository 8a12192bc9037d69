// The background picture: quillmar.dt1 (program/graphics/picture_file.h) into the
// palette, video memory and the screen cache.
#pragma once
#include <cstdint>

#include "program/graphics/picture_file.h"

// Reads quillmar.dt1 into StoredPalette, video memory and the screen cache,
// with the DAC black; setDac other than 0 shows the palette at the end. The
// screen cache lies in a layer above: its two filling steps (CacheBank,
// CacheBottomStrip) are passed in, and each is called while its bank is in
// the window.
void LoadPicture(uint8_t setDac, void (*cacheBank)(uint8_t bank), void (*cacheBottomStrip)());
