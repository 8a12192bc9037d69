/*
 * Sets the video mode and reads and writes single pixels through a window that shows one bank of
 * video memory at a time. SetupVideo must run before any pixel call, since PutPixel divides by the
 * bank size it fills in. PutPixel and GetPixel share Video.currentBank and move the window only
 * for a pixel in another bank.
 */
#include "program/graphics/video_surface.h"

#include "program/graphics/palette.h"
#include "program/graphics/text.h"

#include "pc/byte_order.h"
#include "pc/video_bios.h"
#include "program/content/fatal.h"

VideoSurface Video;

void ResetGraphicsState() {
  Video = VideoSurface{};
  ResetPaletteState();
  ResetTextState();
}

void SetupVideo() {
  Video.modeNumber = 0x101;
  Video.currentBank = 0;
  uint16_t ax = VesaSetMode(Video.modeNumber);
  if ((ax & 0xFF) != 0x4F) FatalError(MakeString("640x480x256 VESA MODE not supported"), 7);
  VesaGetModeInfo(Video.modeNumber, Video.modeInfo);
  if (GetLe16(Video.modeInfo + 4) == 0) {
    Video.modeInfo[4] = 1;
    Video.modeInfo[5] = 0;
  }
  uint16_t granularity = GetLe16(Video.modeInfo + 4);
  uint16_t windowSize = GetLe16(Video.modeInfo + 6);
  // Both values are in KB. A 64 KB window with 4 KB granularity gives a bankStep of 16 window
  // positions per bank.
  Video.bankStep = static_cast<uint8_t>(windowSize / granularity);
  Video.bankBytes = static_cast<uint32_t>(windowSize) * 1024u;
  if (Video.bankBytes == 0) Video.bankBytes = 1;
  Video.width = GetLe16(Video.modeInfo + 0x12);
  Video.height = GetLe16(Video.modeInfo + 0x14);
  if (Video.width == 0) {
    Video.width = 320;
    Video.height = 200;
    Video.bankStep = 0;
  }
}

void PutPixel(uint16_t x, uint16_t y, uint16_t colour) {
  if (colour > 255) return;
  // With width 640 and 64 KB banks, pixel (256, 102) has offset 65,536: bank 1, byte 0 of the
  // window.
  uint32_t offset = static_cast<uint32_t>(y) * Video.width + x;
  uint32_t bank = offset / Video.bankBytes;
  Video.lastPutWindow = static_cast<uint16_t>(bank * Video.bankStep);
  if (bank != Video.currentBank) {
    VesaSetWindow(Video.lastPutWindow);
    Video.currentBank = static_cast<uint16_t>(bank);
  }
  // Tested after the window move, so a pixel off the screen writes nothing but still selects its
  // bank.
  if (x >= Video.width || y >= Video.height) return;
  VideoWindow()[offset & 0xFFFF] = static_cast<uint8_t>(colour);
}

uint8_t GetPixel(uint16_t x, uint16_t y) {
  uint32_t offset = static_cast<uint32_t>(y) * Video.width + x;
  uint32_t bank = offset / 65536u;
  if (bank != Video.currentBank) {
    VesaSetWindow(static_cast<uint16_t>(bank * Video.bankStep));
    Video.currentBank = static_cast<uint16_t>(bank);
  }
  return VideoWindow()[offset & 0xFFFF];
}

void SetWindow(uint16_t position) { VesaSetWindow(position); }
