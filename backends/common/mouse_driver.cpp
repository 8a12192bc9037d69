// The mouse driver: its position in driver units within the ranges the
// program sets, the mickey ratio, the buttons, the cursor flag and the
// handler the program installs; the host or the script moves it.
#include <utility>

#include "backends/common/pc.h"
#include "backends/common/pointer_actions.h"
#include "backends/common/text_record.h"
#include "pc/mouse_driver.h"

namespace pc {

MouseState mouse;

namespace {

uint16_t Clamp(int32_t v, uint16_t lo, uint16_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<uint16_t>(v);
}

void CallHandlerIfMoved(uint16_t oldX, uint16_t oldY) {
  if (mouse.x == oldX && mouse.y == oldY) return;
  if ((mouse.mask & 1) && mouse.handler) mouse.handler(1, mouse.buttons, mouse.x, mouse.y);
}

}  // namespace

void MouseMoveTo(int32_t x, int32_t y) {
  uint16_t oldX = mouse.x, oldY = mouse.y;
  mouse.x = Clamp(x, mouse.minX, mouse.maxX);
  mouse.y = Clamp(y, mouse.minY, mouse.maxY);
  CallHandlerIfMoved(oldX, oldY);
}

void MouseMoveMickeys(int32_t dx, int32_t dy) {
  // A mickey is 8 / ratio driver units.
  mouse.remainderX += dx * 8;
  mouse.remainderY += dy * 8;
  int32_t unitsX = mouse.mickeyX ? mouse.remainderX / mouse.mickeyX : 0;
  int32_t unitsY = mouse.mickeyY ? mouse.remainderY / mouse.mickeyY : 0;
  if (mouse.mickeyX) mouse.remainderX -= unitsX * mouse.mickeyX;
  if (mouse.mickeyY) mouse.remainderY -= unitsY * mouse.mickeyY;
  MouseMoveTo(mouse.x + unitsX, mouse.y + unitsY);
}

void MouseSetButtonState(uint16_t buttons) { mouse.buttons = buttons; }

}  // namespace pc

using pc::machine;
using pc::mouse;

uint16_t MouseReset() {
  pc::Trace("MouseReset");
  if (!machine.mouse) return 0;
  uint16_t buttons = mouse.buttons;
  mouse = pc::MouseState{};
  mouse.buttons = buttons;
  mouse.minX = 0;
  mouse.maxX = 2559;
  mouse.minY = 0;
  mouse.maxY = 479;
  mouse.x = 1280;  // the driver centres its cursor
  mouse.y = 240;
  return 0xFFFF;
}

void MouseShowCursor() {
  pc::Trace("MouseShowCursor");
  mouse.cursorShown = true;
}

void MouseHideCursor() {
  pc::Trace("MouseHideCursor");
  mouse.cursorShown = false;
}

uint16_t MouseButtons() {
  // A read of the buttons is where the program looks at its input: what it
  // drew is on screen, and a pointer action may take its next step.
  pc::TextRecordSettled();
  pc::PointerActionsAtButtonRead();
  pc::PcPollTick();
  mouse.buttonReads++;
  return machine.mouse ? static_cast<uint16_t>(mouse.buttons | pc::PointerActionButtons()) : 0;
}

void MouseSetPosition(uint16_t x, uint16_t y) {
  pc::Trace("MouseSetPosition %u %u", x, y);
  mouse.x = pc::Clamp(x, mouse.minX, mouse.maxX);
  mouse.y = pc::Clamp(y, mouse.minY, mouse.maxY);
  pc::PcMousePositionSet();
}

void MouseSetHorizontalRange(uint16_t min, uint16_t max) {
  pc::Trace("MouseSetHorizontalRange %u %u", min, max);
  if (min > max) std::swap(min, max);
  mouse.minX = min;
  mouse.maxX = max;
  mouse.x = pc::Clamp(mouse.x, min, max);
}

void MouseSetVerticalRange(uint16_t min, uint16_t max) {
  pc::Trace("MouseSetVerticalRange %u %u", min, max);
  if (min > max) std::swap(min, max);
  mouse.minY = min;
  mouse.maxY = max;
  mouse.y = pc::Clamp(mouse.y, min, max);
}

void MouseSetMickeyRatio(uint16_t horizontal, uint16_t vertical) {
  pc::Trace("MouseSetMickeyRatio %u %u", horizontal, vertical);
  mouse.mickeyX = horizontal;
  mouse.mickeyY = vertical;
}

void MouseSwapHandler(uint16_t mask, MouseHandler handler) {
  // Swaps happen on every pointer hide and show; only the handler's kind is
  // traced.
  const char* name = handler == nullptr ? "none" : "handler";
  pc::Trace("MouseSwapHandler %u %s", mask, name);
  mouse.mask = mask;
  mouse.handler = handler;
}
