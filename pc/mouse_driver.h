// Mouse driver (interrupt 33h).
//
// What the program relies on:
// - Horizontal positions are in quarter pixels (0 to 4 x screen width),
//   vertical positions in pixels. Ranges are inclusive; a position is always
//   clamped into them, also after a range or position is set.
// - The mickey ratio is mickeys per 8 driver units; with 4 and 4 a mickey
//   moves 2 units on both axes.
// - An installed handler is called, with the event mask bit 0 set, for every
//   change of position, on the program's own thread, from inside the
//   platform's input, wait and delay calls (never from another thread and
//   never in the middle of the program's own code). Button events are not
//   delivered to a handler installed with mask 1.
#pragma once
#include <cstdint>

// events: bit 0 position changed; buttons: bit 0 left, bit 1 right, bit 2
// middle; x in driver units, y in pixels.
using MouseHandler = void (*)(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y);

uint16_t MouseReset();                                             // fn 0: 0 = no mouse, else FFFFh
void MouseShowCursor();                                            // fn 1
void MouseHideCursor();                                            // fn 2
uint16_t MouseButtons();                                           // fn 3: the button bits (BX)
void MouseSetPosition(uint16_t x, uint16_t y);                     // fn 4
void MouseSetHorizontalRange(uint16_t min, uint16_t max);          // fn 7
void MouseSetVerticalRange(uint16_t min, uint16_t max);            // fn 8
void MouseSetMickeyRatio(uint16_t horizontal, uint16_t vertical);  // fn 0Fh
// fn 14h: from now on the driver calls handler for the events of mask. A
// null handler or a mask of 0 leaves the driver calling nothing.
void MouseSwapHandler(uint16_t mask, MouseHandler handler);
