// One page of an article or section menu: up to 18 lines and the progress line.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"
#include "program/graphics/palette.h"

// A page: 18 lines on text rows 6 to 23, the progress line on row 24.
constexpr int16_t kPageLines = kLastLineRow - kFirstLineRow + 1;
constexpr uint16_t kProgressRow = kLastLineRow + 1;

void RenderPage(uint8_t article, int16_t pageOffset, int16_t last, int16_t total, uint8_t fontCode, bool restoreStrip,
                const CountedString& fileName);
