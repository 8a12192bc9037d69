// The graphics screen as the program has it after start-up: extended memory,
// mode 101h, the screen cache and the pointer confined to the text area.
#pragma once
#include "cache/screen_cache.h"
#include "cache/xms.h"
#include "graphics/video_surface.h"
#include "input/pointer.h"

namespace fuzzing {

inline void StartGraphics() {
  XmsInitialise();
  SetupVideo();
  AllocateScreenCache();
  PreparePointerBitmap();
  SeedPointerSaveUnder();
  InitMouse();
  ConfinePointer(0, 96, 2560, 383);
}

}  // namespace fuzzing
