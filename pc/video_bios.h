// Video BIOS (interrupt 10h) and the VESA BIOS Extensions.
//
// What the program relies on:
// - The card has 512 KB of video memory. In mode 101h the visible screen is
//   its first 307,200 bytes, 640 x 480, one palette index per pixel.
// - The 64 KB window at segment A000h shows video memory from
//   position x granularity KB on. A window position that lies partly or
//   wholly beyond video memory shows a detached scratch area instead: reads
//   and writes through the window never reach outside video memory.
// - Setting text mode 3 clears the text screen; setting mode 101h clears
//   video memory.
#pragma once
#include <cstdint>

// Function 0 with AX = 0003h: 80 x 25 colour text mode, screen cleared.
void BiosSetVideoMode(uint16_t ax);

// VESA 4F02h, set mode (BX = mode). Returns AX: AL = 4Fh when the function is
// supported and the mode was set; any other AL means it was not.
uint16_t VesaSetMode(uint16_t mode);

// VESA 4F01h, mode information: fills the 256-byte block. The result is not
// reported. For mode 101h: granularity (offset 4) and window size (offset 6)
// 64 KB, X resolution (12h) 640, Y resolution (14h) 480, unless the machine
// says otherwise.
void VesaGetModeInfo(uint16_t mode, uint8_t info[256]);

// VESA 4F05h, BX = 0: move window A to a position in granularity units.
void VesaSetWindow(uint16_t position);

// The 65,536 bytes at A000:0000, as the window currently shows them. The
// address changes when the window moves: fetch it again after VesaSetWindow.
uint8_t* VideoWindow();
