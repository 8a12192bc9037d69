/*
 * Allocates, frees and copies extended memory through the XMS driver. XmsInitialise must find the
 * driver first; until then allocation answers 0 and the other operations do nothing. Allocating,
 * freeing and copying each clear XmsLastError, then store the driver's error code there on
 * failure, which is the only sign of a failed free or copy.
 */
#include "program/cache/xms.h"

#include "pc/byte_order.h"
#include "pc/dos.h"

bool XmsAvailable = false;
uint8_t XmsLastError = 0;
XmsEntryPoint XmsEntry = {0, 0};

void ResetXmsState() {
  XmsAvailable = false;
  XmsLastError = 0;
  XmsEntry = {0, 0};
}

namespace {

// Handle 0 stands for conventional memory, and its offset is then a real-mode address. The record
// is packed by hand, 4 + 2 + 4 + 2 + 4 = 16 bytes, because a struct could gain padding.
void Move(int32_t length, uint16_t sourceHandle, uint32_t sourceOffset, uint16_t destHandle, uint32_t destOffset) {
  uint8_t record[16];
  PutLe32(record, static_cast<uint32_t>(length));
  PutLe16(record + 4, sourceHandle);
  PutLe32(record + 6, sourceOffset);
  PutLe16(record + 10, destHandle);
  PutLe32(record + 12, destOffset);
  // The function number goes in the high byte of ax: 0Bh moves a block.
  XmsRegisters regs{0x0B00, 0, 0, record};
  XmsDriverCall(XmsEntry, regs);
  if (regs.ax == 0) XmsLastError = static_cast<uint8_t>(regs.bx);
}

}  // namespace

bool XmsPresent() { return XmsDriverInstallCheck() == 0x80; }

void XmsInitialise() {
  if (!XmsPresent()) {
    static const uint8_t notice[] = "XMS not supported!";
    ConsoleWriteLine(notice, sizeof notice - 1);
    XmsAvailable = false;
    return;
  }
  XmsAvailable = true;
  XmsEntry = XmsDriverEntryPoint();
}

uint16_t XmsAllocate(uint16_t kilobytes) {
  XmsLastError = 0;
  if (!XmsAvailable) return 0;
  // dx takes the size in and brings the handle back.
  XmsRegisters regs{0x0900, 0, kilobytes, nullptr};
  XmsDriverCall(XmsEntry, regs);
  if (regs.ax == 0) {
    XmsLastError = static_cast<uint8_t>(regs.bx);
    return 0;
  }
  return regs.dx;
}

void XmsFree(uint16_t handle) {
  XmsLastError = 0;
  if (!XmsAvailable) return;
  XmsRegisters regs{0x0A00, 0, handle, nullptr};
  XmsDriverCall(XmsEntry, regs);
  if (regs.ax == 0) XmsLastError = static_cast<uint8_t>(regs.bx);
}

void XmsCopyToBlock(uint32_t source, uint16_t handle, int32_t length) {
  XmsLastError = 0;
  if (!XmsAvailable) return;
  Move(length, 0, source, handle, 0);
}

void XmsCopyFromBlock(uint16_t handle, uint32_t destination, int32_t length) {
  XmsLastError = 0;
  if (!XmsAvailable) return;
  Move(length, handle, 0, 0, destination);
}
