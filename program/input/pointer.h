// The software pointer, drawn into the screen by the mouse handler, and the
// input polls.
#pragma once
#include <cstdint>

// The mouse driver's horizontal unit is a quarter pixel, its vertical unit a
// pixel; its x at the screen's right edge.
constexpr uint16_t kDriverUnitsPerPixel = 4;
constexpr uint16_t kDriverScreenRight = 640 * kDriverUnitsPerPixel;  // 2560

struct PointerState {
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t saveUnder[9][9] = {};
};

extern PointerState Pointer;
extern uint8_t PointerBitmap[18 * 17];

// A key's character, or the button bits (1 left, 2 right, 4 middle).
using InputCode = uint8_t;
// The codes of one button held alone; Ctrl-A and Ctrl-B give the same codes.
constexpr InputCode kLeftButton = 1;
constexpr InputCode kRightButton = 2;

// The code of the latest poll: written by the main menu's loop and the
// pager, read by the music keys.
extern InputCode LastInput;

// Puts this folder's program-wide state (the pointer, its bitmap as before
// PreparePointerBitmap, LastInput) back to its load-time value, for another
// run in the same process.
void ResetInputState();

void PreparePointerBitmap();
void SeedPointerSaveUnder();
void InitMouse();
void DrawPointer();
void ErasePointer();
void PointerMoveHandler(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y);
void IdleMouseHandler(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y);
void ConfinePointer(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void MovePointer(uint16_t x, uint16_t y);
InputCode PollInput();
void FlushInput();
void ReleaseMouse();
