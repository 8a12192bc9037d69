// Placeholder until the generated font data is committed.
#include "graphics/fonts/fonts.h"

const uint8_t FontData[kFontCount][kFontBytes] = {};
