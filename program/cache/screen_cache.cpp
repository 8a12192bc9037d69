/*
 * Saves the video window in five XMS blocks and copies it back. AllocateScreenCache has to come
 * first, and needs XMS already initialised. The save functions copy whatever bank the window
 * shows, so the caller selects it beforehand; the restore functions select banks themselves and
 * finish on Video.lastPutWindow.
 */
#include "program/cache/screen_cache.h"

#include "program/cache/xms.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "program/content/fatal.h"

ScreenCache Cache;

void ResetCacheState() {
  Cache = ScreenCache{};
  ResetXmsState();
}

namespace {
constexpr uint16_t kBlockKilobytes[5] = {64, 64, 64, 64, 32};
constexpr uint32_t kWindow = RealAddress(0xA000, 0);
}  // namespace

void AllocateScreenCache() {
  bool failed = false;
  for (int i = 0; i < 5; i++) {
    Cache.handles[i] = XmsAllocate(kBlockKilobytes[i]);
    // The loop carries on after a failure; the 0 handle tells ReleaseScreenCache to skip this
    // block.
    if (Cache.handles[i] == 0) failed = true;
  }
  if (failed) {
    // Give back what was obtained before stopping.
    ReleaseScreenCache();
    FatalError(MakeString("XMS ERROR! - Insuficient XMS memory"), 2);
  }
}

void CacheBank(uint8_t bank) { XmsCopyToBlock(kWindow, Cache.handles[bank], kBankBytes); }

void CacheBottomStrip() { XmsCopyToBlock(RealAddress(0xA000, kStripOffset), Cache.handles[4], kStripBytes); }

void RestoreScreen() {
  // The pointer comes off before the pixels under it are replaced, and is drawn again over the
  // restored picture.
  ErasePointer();
  for (int bank = 0; bank < 4; bank++) {
    SetWindow(static_cast<uint16_t>(bank * Video.bankStep));
    // Bank 3 is copied only in part, so what lies beyond that on the screen stays.
    XmsCopyFromBlock(Cache.handles[bank], kWindow, bank < 3 ? kBankBytes : kBank3RestoreBytes);
  }
  SetWindow(Video.lastPutWindow);
  DrawPointer();
}

void RestoreBottomStrip() {
  ErasePointer();
  SetWindow(static_cast<uint16_t>(3 * Video.bankStep));
  XmsCopyFromBlock(Cache.handles[4], RealAddress(0xA000, kStripOffset), kStripBytes);
  SetWindow(Video.lastPutWindow);
  DrawPointer();
}

void ReleaseScreenCache() {
  for (int i = 4; i >= 0; i--) {
    if (Cache.handles[i] != 0) XmsFree(Cache.handles[i]);
    // Clearing the handle means a second release frees nothing.
    Cache.handles[i] = 0;
  }
}
