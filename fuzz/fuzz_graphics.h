// The graphics screen as the program has it after start-up: extended memory,
// mode 101h, the screen cache and the pointer confined to the text area.
#pragma once
#include "program/cache/screen_cache.h"
#include "program/cache/xms.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"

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
