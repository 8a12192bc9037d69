// The picture loader over an arbitrary quillmar.dt1, with graphics and the
// screen cache set up as at start-up. A file cut short is run-time error
// 100; a whole file loads, whatever its bytes, and closes.
#include <cstdlib>

#include "fuzz_graphics.h"
#include "fuzz_support.h"
#include "program/graphics/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchDir();
  fuzzing::Fresh();
  if (fuzzing::EndCodeOf(fuzzing::StartGraphics) != -1) std::abort();
  fuzzing::WriteBytes("quillmar.dt1", data, size);
  int code = fuzzing::EndCodeOf([&] { LoadPicture(size % 2, CacheBank, CacheBottomStrip); });
  if (code != (size < kPictureFileBytes ? 100 : -1)) std::abort();
  if (code == -1) {
    RestoreScreen();
    RestoreBottomStrip();
  }
  return 0;
}
