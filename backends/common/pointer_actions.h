// Keys and the wheel as pointer actions, shared by every backend: a backend
// hands each key typed (as the PC's keyboard gives it) and each wheel step
// to these calls, and in graphics mode the keys below act on the mouse
// driver as a hand on the mouse would, so the program reads them as it
// reads the mouse:
// - Right, Page Down, Space, the wheel towards the user: the pointer is
//   pushed against the right edge for one poll, then put back where it was
//   (the next page); Left, Page Up, the wheel away: the left edge.
// - Home and End: pushed again and again until the first or last page.
// - Up and Down: the pointer one text row (16 pixels) up or down.
// - Enter: a left click where the pointer is; Esc and Backspace: a right
//   click. A click is held until the program has read the buttons once.
// The keys act so while the program has a mouse handler installed in
// graphics mode; every other key, and every key at other times (text mode),
// goes to the keyboard buffer as before. Actions run one after the other, in the order typed.
#pragma once
#include <cstdint>

namespace pc {

// A key of the PC's keyboard: a character, or an extended key's scan code.
void TypeKey(uint8_t character);
void TypeExtendedKey(uint8_t scanCode);
// Wheel steps: positive towards the user (the next page), negative away.
void TurnWheel(int steps);

// The mouse driver's side: called at the start of every read of the
// buttons (an action's next step), and the buttons a click holds down.
void PointerActionsAtButtonRead();
uint16_t PointerActionButtons();
// An action is under way (the pointer is not where the user left it).
bool PointerActionsBusy();
// Nothing pending, no click held (power-on).
void ResetPointerActions();

}  // namespace pc
