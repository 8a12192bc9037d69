// XMS driver (multiplex interrupt 2Fh and the driver's entry point).
//
// What the program relies on:
// - 4300h answers AL = 80h when a driver is installed; 4310h gives its entry.
// - Function 09h allocates DX kilobytes and answers the handle in DX; 0Ah
//   frees handle DX; 0Bh moves bytes as the 16-byte move record at
//   `moveRecord` says (little-endian: length 4, source handle 2, source
//   offset 4, destination handle 2, destination offset 4). Handle 0 stands for
//   conventional memory, its offset a real-mode address segment:offset (high
//   word segment). Conventional memory is the video window at A000h.
// - The driver answers AX = 1 on success, or AX = 0 with its error code in BL.
//   Moves check handles, offsets and lengths (even, inside the block and the
//   window) and never touch memory outside a block or the window.
#pragma once
#include <cstdint>

struct XmsEntryPoint {
  uint16_t segment;
  uint16_t offset;
};

struct XmsRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t dx;
  const uint8_t* moveRecord;  // DS:SI for function 0Bh
};

// XMS error codes the driver answers in BL.
enum : uint8_t {
  kXmsNotImplemented = 0x80,
  kXmsOutOfMemory = 0xA0,
  kXmsOutOfHandles = 0xA1,
  kXmsInvalidHandle = 0xA2,
  kXmsInvalidSourceHandle = 0xA3,
  kXmsInvalidSourceOffset = 0xA4,
  kXmsInvalidDestHandle = 0xA5,
  kXmsInvalidDestOffset = 0xA6,
  kXmsInvalidLength = 0xA7,
};

uint8_t XmsDriverInstallCheck();                              // 2Fh, AX = 4300h: returns AL
XmsEntryPoint XmsDriverEntryPoint();                          // 2Fh, AX = 4310h: returns ES:BX
void XmsDriverCall(XmsEntryPoint entry, XmsRegisters& regs);  // far call, AH = function
