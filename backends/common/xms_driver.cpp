// The XMS driver: up to 32 handles of extended memory, each block a vector of
// bytes, and the move between a block and the video window.
#include <cstring>
#include <map>
#include <vector>

#include "backends/common/devices.h"
#include "backends/common/pc.h"
#include "backends/common/text_record.h"
#include "pc/byte_order.h"
#include "pc/video_bios.h"
#include "pc/xms_driver.h"

namespace pc {

namespace {

constexpr size_t kXmsMaxHandles = 32;

struct XmsMemory {
  std::map<uint16_t, std::vector<uint8_t>> blocks;
  // Starts at 1 because XmsMove takes handle 0 to mean conventional memory.
  uint16_t nextHandle = 1;
  // The sum of all block sizes, kept in step by allocate and free and checked against
  // machine.xmsFreeKb.
  uint32_t usedKb = 0;
};
XmsMemory xms;

}  // namespace

void ResetXms() { xms = XmsMemory{}; }

}  // namespace pc

using pc::machine;
using pc::xms;

uint8_t XmsDriverInstallCheck() {
  pc::Trace("XmsInstallCheck");
  return machine.xms ? 0x80 : 0x00;
}

XmsEntryPoint XmsDriverEntryPoint() {
  pc::Trace("XmsEntryPoint");
  // The address serves only as a token: XmsDriverCall tests the segment against 0 and jumps
  // nowhere.
  return machine.xms ? XmsEntryPoint{0xFE00, 0x0010} : XmsEntryPoint{0, 0};
}

namespace {

// Conventional memory reachable by a move: the video window at A000h.
uint8_t* Conventional(uint32_t address, uint32_t length) {
  // The address is a far pointer, segment in the high half: A0001234h is A000:1234.
  uint16_t segment = static_cast<uint16_t>(address >> 16);
  uint16_t offset = static_cast<uint16_t>(address);
  if (segment != 0xA000 || static_cast<uint32_t>(offset) + length > 65536u) return nullptr;
  return VideoWindow() + offset;
}

void Fail(XmsRegisters& regs, uint8_t code) {
  regs.ax = 0;
  regs.bx = code;
}

// Resolves both ends to plain pointers before copying, so a refused move changes no data and
// leaves only the error in the registers.
void XmsMove(XmsRegisters& regs) {
  const uint8_t* r = regs.moveRecord;
  if (!r) return Fail(regs, kXmsInvalidLength);
  // The record is packed: length at 0, source handle at 4 and offset at 6, destination handle at
  // 10 and offset at 12.
  uint32_t length = GetLe32(r);
  uint16_t sourceHandle = GetLe16(r + 4);
  uint32_t sourceOffset = GetLe32(r + 6);
  uint16_t destHandle = GetLe16(r + 10);
  uint32_t destOffset = GetLe32(r + 12);
  pc::Trace("XmsMove %u %u:%08X %u:%08X", length, sourceHandle, sourceOffset, destHandle, destOffset);
  if (length & 1) return Fail(regs, kXmsInvalidLength);
  const uint8_t* source;
  uint8_t* dest;
  if (sourceHandle == 0) {
    source = Conventional(sourceOffset, length);
    if (!source) return Fail(regs, kXmsInvalidSourceOffset);
  } else {
    auto it = xms.blocks.find(sourceHandle);
    if (it == xms.blocks.end()) return Fail(regs, kXmsInvalidSourceHandle);
    // Added in 64 bits so that a large offset cannot wrap round. The error names the culprit: in a
    // 1024-byte block, offset 2000 is a bad offset, while offset 1000 with length 100 is a bad
    // length.
    if (static_cast<uint64_t>(sourceOffset) + length > it->second.size())
      return Fail(regs, sourceOffset > it->second.size() ? kXmsInvalidSourceOffset : kXmsInvalidLength);
    source = it->second.data() + sourceOffset;
  }
  if (destHandle == 0) {
    dest = Conventional(destOffset, length);
    if (!dest) return Fail(regs, kXmsInvalidDestOffset);
    // The subtraction has a meaning only while the window points into vram. With the window at
    // 65536, a move to A000:0010 is reported at 65552.
    if (machine.window != pc::scratchWindow) {
      uint32_t windowStart = static_cast<uint32_t>(machine.window - machine.vram);
      pc::TextRecordVideoWritten(windowStart + static_cast<uint16_t>(destOffset), length);
    }
  } else {
    auto it = xms.blocks.find(destHandle);
    if (it == xms.blocks.end()) return Fail(regs, kXmsInvalidDestHandle);
    if (static_cast<uint64_t>(destOffset) + length > it->second.size())
      return Fail(regs, destOffset > it->second.size() ? kXmsInvalidDestOffset : kXmsInvalidLength);
    dest = it->second.data() + destOffset;
  }
  // Source and destination may overlap, within one block or within the window, which memcpy does
  // not allow.
  std::memmove(dest, source, length);
  regs.ax = 1;
}

}  // namespace

void XmsDriverCall(XmsEntryPoint entry, XmsRegisters& regs) {
  uint8_t function = static_cast<uint8_t>(regs.ax >> 8);
  if (!machine.xms || entry.segment == 0) return Fail(regs, kXmsNotImplemented);
  switch (function) {
    case 0x09: {
      pc::Trace("XmsAllocate %u", regs.dx);
      if (xms.blocks.size() >= pc::kXmsMaxHandles) return Fail(regs, kXmsOutOfHandles);
      // The limit covers all blocks together: with 1024 KB free at the start and 1000 in use, 24
      // more fit and 25 do not.
      if (xms.usedKb + regs.dx > machine.xmsFreeKb) return Fail(regs, kXmsOutOfMemory);
      uint16_t handle = xms.nextHandle++;
      xms.blocks[handle].assign(static_cast<size_t>(regs.dx) * 1024u, 0);
      // Must precede the store to regs.dx below, which replaces the requested size with the
      // handle.
      xms.usedKb += regs.dx;
      regs.ax = 1;
      regs.dx = handle;
      return;
    }
    case 0x0A: {
      pc::Trace("XmsFree %u", regs.dx);
      auto it = xms.blocks.find(regs.dx);
      if (it == xms.blocks.end()) return Fail(regs, kXmsInvalidHandle);
      // Read before the erase; exact, since blocks are allocated in whole KB and not resized
      // afterwards.
      xms.usedKb -= static_cast<uint32_t>(it->second.size() / 1024u);
      xms.blocks.erase(it);
      regs.ax = 1;
      return;
    }
    case 0x0B: return XmsMove(regs);
    default: return Fail(regs, kXmsNotImplemented);
  }
}
