// What the device models of the PC (pc.cpp, video_window.cpp, vga_dac.cpp,
// mouse_driver.cpp, keyboard.cpp, xms_driver.cpp) share among themselves and
// nothing else sees: each device's power-on state and the video window's
// mapping.
#pragma once
#include <cstdint>

namespace pc {

// The 64 KB the window shows when its position lies beyond video memory:
// writes land there and go nowhere.
extern uint8_t scratchWindow[65536];
// Points machine.window at the bank windowPosition selects.
void MapWindow();

// Each device back to power-on; ResetDevices calls them all.
void ResetKeyboard();
void ResetXms();

}  // namespace pc
