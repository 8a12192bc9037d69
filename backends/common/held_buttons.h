// The buttons of the host's mouse as the mouse driver reports them, for a
// backend that receives presses and releases as events. A press the program
// has not yet seen stays down until the program has read the buttons once,
// so that a click shorter than the program's poll is never lost; its
// release is held back until then.
#pragma once
#include <cstdint>

namespace pc {

// A host button went down or up (bit 0 left, 1 right, 2 middle).
void HostButtonPressed(uint16_t bit);
void HostButtonReleased(uint16_t bit);
// Before each batch of events: releases held back for presses the program
// has read since are let go.
void ReleaseSeenPresses();
// A press is still waiting for the program to read the buttons.
bool HostPressUnseen();
// No button down, nothing held (a new window).
void ResetHostButtons();

}  // namespace pc
