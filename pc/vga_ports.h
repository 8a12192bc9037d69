// VGA ports: the DAC palette and the input status register.
//
// What the program relies on:
// - Port 3C8h takes the index of the DAC entry to write; the next three
//   writes to port 3C9h give its red, green and blue (6-bit, 0 to 63; the top
//   two bits are ignored). After the third component the index moves on by
//   one, as on the real DAC, but the program always writes the index first.
//   A changed entry shows on the next displayed frame.
// - Port 3DAh read: bit 3 is 1 while the display is in vertical retrace.
//   Reading it is how the program waits for the display: a read outside a
//   retrace returns when the next retrace begins (the backend sleeps or lets
//   virtual time pass, it never makes the caller spin), and a read during a
//   retrace returns clear when that retrace has ended, which ends a frame.
#pragma once
#include <cstdint>

uint8_t VgaPortIn(uint16_t port);
void VgaPortOut(uint16_t port, uint8_t value);
