// The copy of the background screen kept in extended memory: banks 0 to 3
// whole in blocks 1 to 4, the bottom strip of bank 3 in block 5.
#pragma once
#include <cstdint>

constexpr uint32_t kBankBytes = 65536;
// RestoreScreen gives back this much of bank 3 (rows 307 to 386 and row 387
// up to x = 207).
constexpr uint32_t kBank3RestoreBytes = 0xC850;
// The bottom strip: bank 3 from this offset to the end of the bank, saved
// and given back at the same place: pixel (0, 387) to (383, 409), the whole
// progress line (text row 24 is drawn from pixel row 387) and nothing of the
// glyphs of text row 23, whose lowest pixel row is 386.
constexpr uint16_t kStripOffset = 0xC780;
constexpr uint32_t kStripBytes = kBankBytes - kStripOffset;

struct ScreenCache {
  uint16_t handles[5] = {};
};

extern ScreenCache Cache;

// Puts this folder's program-wide state (the cache's handles, the
// extended-memory interface) back to its load-time value, for another run in
// the same process.
void ResetCacheState();

void AllocateScreenCache();
void CacheBank(uint8_t bank);
void CacheBottomStrip();
void RestoreScreen();
void RestoreBottomStrip();
void ReleaseScreenCache();
