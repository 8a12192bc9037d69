// One page of an article or section menu: up to 18 lines and the progress line.
#pragma once
#include <cstdint>
#include "content/counted_string.h"

void RenderPage(uint8_t article, int16_t pageOffset, int16_t last, int16_t total, uint8_t fontCode,
                bool restoreStrip, const CountedString& fileName);
