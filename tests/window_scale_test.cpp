// The window's first size: a whole scale of the 640 x 480 screen that fits
// the desktop and, on a scaled screen, a multiple of the screen's scale.
#include <gtest/gtest.h>

#include "backends/host/window_scale.h"

namespace {

TEST(WindowScale, AWholeScaleThatFitsAndFollowsTheScreensScale) {
  struct Case {
    const char* what;
    int width, height, percent, scale;
  };
  const Case cases[] = {
      {"a small desktop", 800, 600, 100, 1},
      {"smaller than the screen itself", 600, 400, 100, 1},
      {"1080p at 100 %", 1920, 1040, 100, 1},
      {"1440p at 100 %", 2560, 1400, 100, 2},
      {"4K at 100 %: as large as fits", 3840, 2080, 100, 3},
      {"1080p at 200 %: the 100 % look", 1920, 1040, 200, 1},
      {"1440p at 200 %", 2560, 1400, 200, 2},
      {"4K at 150 %: 2, not the 3 that fits", 3840, 2080, 150, 2},
      {"4K at 200 %: 2, not the 3 that fits", 3840, 2080, 200, 2},
      {"4K at 300 %: no multiple of 3 but 3", 3840, 2080, 300, 3},
      {"5K at 200 %: 4, not the 5 that fits", 5120, 2800, 200, 4},
      {"4K at 125 %: rounds to 1, as large as fits", 3840, 2080, 125, 3},
      {"a screen's scale too large for any multiple to fit", 1920, 1040, 400, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(host::InitialWindowScale(c.width, c.height, c.percent), c.scale) << c.what;
}

}  // namespace
