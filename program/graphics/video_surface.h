// The banked 640 x 480 x 256 screen seen through the 64 KB window.
#pragma once
#include <cstdint>

struct VideoSurface {
  uint16_t modeNumber = 0;
  uint8_t modeInfo[256] = {};
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bankStep = 0;
  uint32_t bankBytes = 0;
  uint16_t currentBank = 0;
  uint16_t lastPutWindow = 0;
};

extern VideoSurface Video;

// Puts this folder's program-wide state (the surface, the stored palette,
// the current font) back to its load-time value, for another run in the
// same process.
void ResetGraphicsState();

// Sets mode 101h and fills Video; a mode that cannot be set is the fatal
// stop "640x480x256 VESA MODE not supported" with exit code 7.
void SetupVideo();
void PutPixel(uint16_t x, uint16_t y, uint16_t colour);
uint8_t GetPixel(uint16_t x, uint16_t y);
void SetWindow(uint16_t position);
