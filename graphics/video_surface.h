// The banked 640 x 480 x 256 screen seen through the 64 KB window.
#pragma once
#include <cstdint>

struct VideoSurface {
  uint16_t modeNumber;
  uint8_t modeInfo[256];
  uint16_t width;
  uint16_t height;
  uint8_t bankStep;
  uint32_t bankBytes;
  uint16_t currentBank;
  uint16_t lastPutWindow;
};

extern VideoSurface Video;

// Sets mode 101h and fills Video; a mode that cannot be set is the fatal
// stop "640x480x256 VESA MODE not supported" with exit code 7.
void SetupVideo();
void PutPixel(uint16_t x, uint16_t y, uint16_t colour);
uint8_t GetPixel(uint16_t x, uint16_t y);
void SetWindow(uint16_t position);
