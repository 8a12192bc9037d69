// The pager: pages turned by pushing against the screen edges, menu items
// opened with the left button, everything left with the right button.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"
#include "program/input/pointer.h"

extern int16_t MenuPage;
extern bool ArticleOpened;

// Puts this folder's program-wide state (MenuPage, ArticleOpened) back to
// its load-time value, for another run in the same process.
void ResetReaderState();

// Pushing the pointer past x = 635 turns a page forward, below x = 5 back.
constexpr uint16_t kTurnForwardX = 635;
constexpr uint16_t kTurnBackX = 5;
// A section menu's first page lists its items from text row 9.
constexpr uint16_t kFirstItemRow = 9;

void SetPointerArea(bool isMenu, uint8_t itemCount);
void RunPager(uint8_t article, uint8_t fontCode, uint8_t section, uint8_t itemCount, const CountedString& fileName,
              bool isMenu);
