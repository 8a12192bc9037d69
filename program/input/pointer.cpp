/*
 * Draws a 9 x 9 mouse pointer into the screen, keeps the pixels beneath it, and polls keys and
 * buttons. Pointer holds the position and those saved pixels, which the mouse handler and the
 * drawing calls share. Code that draws on the screen calls ErasePointer first and DrawPointer
 * afterwards, so that the saved pixels match the screen. Between the two calls the idle handler
 * ignores mouse movement.
 */
#include "program/input/pointer.h"

#include "program/graphics/video_surface.h"
#include "pc/dos.h"
#include "pc/mouse_driver.h"

PointerState Pointer;
InputCode LastInput = 0;

// 255 transparent, 0 outline, 1 fill (128 after PreparePointerBitmap), 203
// accent. The screen shows every other row and column.
// clang-format off
uint8_t PointerBitmap[18 * 17] = {
#define T 255
#define X 203
    0, 0, 0, T, T, T, T, T, T, T, T, T, T, T, T, T, T,
    0, 1, 1, 0, 0, T, T, T, T, T, T, T, T, T, T, T, T,
    0, 1, 1, 1, 1, 0, 0, T, T, T, T, T, T, T, T, T, T,
    0, 0, 1, 1, 1, 1, 1, 0, 0, T, T, T, T, T, T, T, T,
    0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, T, T, T, T, T, T,
    T, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, T, T, T, T,
    T, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, T, T, T,
    T, T, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, T, T,
    T, T, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, T, T,
    T, T, T, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, T, T, T,
    T, T, T, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, T, T, T,
    T, T, T, T, 0, 0, 1, 1, 0, X, X, 1, 1, 1, 0, T, T,
    T, T, T, T, 0, 0, 1, 1, 0, 0, X, X, 1, 1, 1, 0, T,
    T, T, T, T, T, 0, 0, 1, 0, 0, 0, X, X, 1, 1, 1, 0,
    T, T, T, T, T, 0, 0, 0, 0, T, 0, 0, X, X, 1, 1, 0,
    T, T, T, T, T, T, 0, 0, T, T, T, 0, 0, X, X, 0, 0,
    T, T, T, T, T, T, T, T, T, T, T, T, 0, 0, 0, 0, T,
    T, T, T, T, T, T, T, T, T, T, T, T, T, 0, 0, T, T,
#undef T
#undef X
};
// clang-format on

void PreparePointerBitmap() {
  // 272 entries are the first 16 rows of 17; the last two rows hold no fill pixels.
  for (int i = 0; i < 272; i++)
    if (PointerBitmap[i] == 1) PointerBitmap[i] = 128;
}

// The bitmap has no 128 of its own, so turning each 128 back into 1 restores it exactly.
void ResetInputState() {
  Pointer = PointerState{};
  LastInput = 0;
  for (int i = 0; i < 272; i++)
    if (PointerBitmap[i] == 128) PointerBitmap[i] = 1;
}

// Reads the block at (0, 0), where a freshly reset Pointer stands, so an erase before the first
// draw puts back what was there.
void SeedPointerSaveUnder() {
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++) Pointer.saveUnder[i][j] = GetPixel(static_cast<uint16_t>(j), static_cast<uint16_t>(i));
}

namespace {

void SaveUnderAndDraw(uint16_t px, uint16_t py) {
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++)
      Pointer.saveUnder[i][j] = GetPixel(static_cast<uint16_t>(px + j), static_cast<uint16_t>(py + i));
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++) {
      // Row 1, column 2 of the pointer takes entry 17 * 2 + 4 = 38, a fill pixel.
      uint8_t v = PointerBitmap[17 * (2 * i) + 2 * j];
      if (v != 255) PutPixel(static_cast<uint16_t>(px + j), static_cast<uint16_t>(py + i), v);
    }
}

// Works from Pointer.x and Pointer.y, so it must run before they change.
void PutBackSaveUnder() {
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++)
      PutPixel(static_cast<uint16_t>(Pointer.x + j), static_cast<uint16_t>(Pointer.y + i), Pointer.saveUnder[i][j]);
}

}  // namespace

void InitMouse() {
  MouseReset();
  MouseShowCursor();
  MouseHideCursor();
  MouseSetHorizontalRange(0, static_cast<uint16_t>(Video.width * 4));
  MouseSetVerticalRange(0, Video.height);
  MouseSwapHandler(1, PointerMoveHandler);
  MouseSetMickeyRatio(4, 4);
}

// The move handler goes in only after the pointer is drawn. A second call without ErasePointer
// between would save the pointer itself as background.
void DrawPointer() {
  SaveUnderAndDraw(Pointer.x, Pointer.y);
  MouseSwapHandler(1, PointerMoveHandler);
}

// The idle handler goes in first, so no movement can redraw the pointer while its background is
// put back.
void ErasePointer() {
  MouseSwapHandler(1, IdleMouseHandler);
  PutBackSaveUnder();
}

void PointerMoveHandler(uint16_t, uint16_t, uint16_t x, uint16_t y) {
  uint16_t nx = static_cast<uint16_t>(x >> 2);
  uint16_t ny = y;
  // Moves within one pixel end here: driver x 1280 to 1283 are all pixel 320.
  if (nx == Pointer.x && ny == Pointer.y) return;
  PutBackSaveUnder();
  SaveUnderAndDraw(nx, ny);
  Pointer.x = nx;
  Pointer.y = ny;
}

void IdleMouseHandler(uint16_t, uint16_t, uint16_t, uint16_t) {}

// Takes x in driver units, unlike MovePointer, and puts the pointer in the middle of the area. For
// 800 to 1728 across and 144 to 336 down, that is driver position (1264, 240), pixel (316, 240).
void ConfinePointer(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  ErasePointer();
  uint16_t xm = static_cast<uint16_t>(x1 + static_cast<uint16_t>(x2 - x1) / 2);
  uint16_t ym = static_cast<uint16_t>(y1 + static_cast<uint16_t>(y2 - y1) / 2);
  MouseSetHorizontalRange(x1, x2);
  MouseSetVerticalRange(y1, y2);
  MouseSetPosition(xm, ym);
  Pointer.x = static_cast<uint16_t>(xm >> 2);
  Pointer.y = ym;
  DrawPointer();
}

void MovePointer(uint16_t x, uint16_t y) {
  ErasePointer();
  MouseSetPosition(static_cast<uint16_t>(4 * x), y);
  Pointer.x = x;
  Pointer.y = y;
  DrawPointer();
}

// A waiting key wins over a held button; with neither, the answer is 0.
InputCode PollInput() {
  uint8_t buttons = static_cast<uint8_t>(MouseButtons());
  if (ConsoleKeyPressed()) return ConsoleReadKey();
  return buttons;
}

// Drops one key per turn and returns only when no key waits and no button is down, so a button
// still held is not taken for a new click.
void FlushInput() {
  for (;;) {
    bool keyWasPending = ConsoleKeyPressed();
    if (keyWasPending) ConsoleReadKey();
    uint8_t buttons = static_cast<uint8_t>(MouseButtons());
    if (!ConsoleKeyPressed() && buttons == 0) return;
  }
}

void ReleaseMouse() { MouseSwapHandler(0, nullptr); }
