// The PC's devices as memory models, shared by every backend: video memory
// and the DAC, the mouse driver, the XMS driver, the keyboard buffer. A
// backend supplies what backends/common/backend.h declares (the clock, the
// display, the sound kit's output), the text console and the text-mode
// switch.
#pragma once
#include <cstdint>
#include <cstdio>

#include "backends/common/backend.h"
#include "pc/compiler.h"

namespace pc {

constexpr uint32_t kVideoMemoryBytes = 512u * 1024u;
constexpr uint32_t kScreenBytes = 640u * 480u;

struct Machine {
  // Configuration.
  bool vesa = true;
  bool mouse = true;
  bool xms = true;
  uint32_t xmsFreeKb = 16384;
  uint16_t granularityKb = 64;
  uint16_t windowSizeKb = 64;
  uint16_t xResolution = 640;
  uint16_t yResolution = 480;

  // Video.
  bool graphics = false;
  uint8_t vram[kVideoMemoryBytes];
  uint16_t windowPosition = 0;
  uint8_t* window = nullptr;
  uint8_t dac[768];
  uint8_t dacWriteIndex = 0;
  uint8_t dacComponent = 0;
  bool inRetrace = false;
  uint32_t pollsSinceFrame = 0;
  uint64_t frame = 0;
  bool pollFrame = false;  // the frame passing now was let pass by input polls, not a retrace wait
};

extern Machine machine;

// Puts every device back to power-on (configuration kept).
void ResetDevices();

// Trace of platform calls (the simulated PC sets it; null on the host).
extern FILE* traceFile;
void Trace(const char* format, ...) QM_PRINTF_FORMAT(1, 2);

// An input poll that did not wait: every 8 of them in a row let a frame pass.
void PcPollTick();

// Mouse driver state.
struct MouseState {
  uint16_t x = 0, y = 0;  // driver units, pixels
  uint16_t minX = 0, maxX = 639, minY = 0, maxY = 479;
  uint16_t mickeyX = 8, mickeyY = 16;
  int32_t remainderX = 0, remainderY = 0;  // mickeys x 8 not yet a unit
  uint16_t buttons = 0;
  uint16_t mask = 0;
  void (*handler)(uint16_t, uint16_t, uint16_t, uint16_t) = nullptr;
  bool cursorShown = false;
  uint32_t buttonReads = 0;  // how often the program has read the buttons (function 3)
};
extern MouseState mouse;
// The host or the script moves the mouse: an absolute position in driver
// units (clamped) or a movement in mickeys. The handler is called when the
// position changes.
void MouseMoveTo(int32_t x, int32_t y);
void MouseMoveMickeys(int32_t dx, int32_t dy);
void MouseSetButtonState(uint16_t buttons);

// Keyboard buffer: characters, an extended key as 0 and its scan code.
void KeyPush(uint8_t character);
void KeyPushExtended(uint8_t scanCode);
bool KeyAvailable();
uint8_t KeyPop();
void KeyFlush();
extern bool breakPending;

// The visible screen as 640 x 480 RGB through the DAC (6-bit scaled to 8).
void RenderScreenRgb(uint8_t* rgb);

}  // namespace pc
