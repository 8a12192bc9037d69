#include "backends/common/pc.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "pc/byte_order.h"
#include "backends/common/pointer_actions.h"
#include "backends/common/text_record.h"
#include "pc/mouse_driver.h"
#include "pc/vga_ports.h"
#include "pc/video_bios.h"
#include "pc/xms_driver.h"

namespace pc {

Machine machine;
MouseState mouse;
FILE* traceFile = nullptr;
bool breakPending = false;

namespace {

uint8_t scratchWindow[65536];

constexpr int kKeyBufferSize = 64;
uint8_t keyBuffer[kKeyBufferSize];
int keyHead = 0;
int keyCount = 0;

struct XmsBlock {
  std::vector<uint8_t> bytes;
};
std::map<uint16_t, XmsBlock> xmsBlocks;
uint16_t nextXmsHandle = 1;
uint32_t xmsUsedKb = 0;
constexpr size_t kXmsMaxHandles = 32;

void MapWindow() {
  uint64_t start = static_cast<uint64_t>(machine.windowPosition) * machine.granularityKb * 1024u;
  if (machine.granularityKb == 0) start = static_cast<uint64_t>(machine.windowPosition) * 1024u;
  if (start + 65536u <= kVideoMemoryBytes) {
    machine.window = machine.vram + start;
  } else {
    machine.window = scratchWindow;
  }
}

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

void ResetDevices() {
  machine.graphics = false;
  std::memset(machine.vram, 0, sizeof machine.vram);
  machine.windowPosition = 0;
  MapWindow();
  std::memset(machine.dac, 0, sizeof machine.dac);
  machine.dacWriteIndex = 0;
  machine.dacComponent = 0;
  machine.inRetrace = false;
  machine.pollsSinceFrame = 0;
  machine.frame = 0;
  mouse = MouseState{};
  keyHead = keyCount = 0;
  breakPending = false;
  xmsBlocks.clear();
  nextXmsHandle = 1;
  xmsUsedKb = 0;
  ResetPointerActions();
  TextRecordClear();
}

void Trace(const char* format, ...) {
  if (!traceFile) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(traceFile, format, args);
  va_end(args);
  std::fputc('\n', traceFile);
}

void PcPollTick() {
  if (++machine.pollsSinceFrame >= 8) {
    machine.pollsSinceFrame = 0;
    machine.pollFrame = true;
    PcFrameBoundary();
    machine.pollFrame = false;
  }
}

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

void KeyPush(uint8_t character) {
  if (keyCount >= kKeyBufferSize) return;  // a full buffer drops the key, as the BIOS does
  keyBuffer[(keyHead + keyCount) % kKeyBufferSize] = character;
  keyCount++;
}

void KeyPushExtended(uint8_t scanCode) {
  if (keyCount + 2 > kKeyBufferSize) return;
  KeyPush(0);
  KeyPush(scanCode);
}

bool KeyAvailable() { return keyCount > 0; }

uint8_t KeyPop() {
  if (keyCount == 0) return 0;
  uint8_t c = keyBuffer[keyHead];
  keyHead = (keyHead + 1) % kKeyBufferSize;
  keyCount--;
  return c;
}

void KeyFlush() { keyHead = keyCount = 0; }

void RenderScreenRgb(uint8_t* rgb) {
  for (uint32_t i = 0; i < kScreenBytes; i++) {
    const uint8_t* entry = &machine.dac[machine.vram[i] * 3];
    for (int c = 0; c < 3; c++) {
      uint8_t v = entry[c] & 63;
      rgb[3 * i + c] = static_cast<uint8_t>((v << 2) | (v >> 4));
    }
  }
}

}  // namespace pc

using pc::machine;
using pc::mouse;

// Video BIOS and VESA.

uint16_t VesaSetMode(uint16_t mode) {
  pc::Trace("VesaSetMode %03Xh", mode);
  if (!machine.vesa || (mode & 0x7FFF) != 0x101) return 0x0100 | (0x4F02 & 0xFF);
  if (!pc::PcOpenDisplay()) return 0x0100 | (0x4F02 & 0xFF);
  machine.graphics = true;
  pc::TextRecordClear();
  if ((mode & 0x8000) == 0) std::memset(machine.vram, 0, sizeof machine.vram);
  machine.windowPosition = 0;
  pc::MapWindow();
  return 0x004F;
}

void VesaGetModeInfo(uint16_t mode, uint8_t info[256]) {
  pc::Trace("VesaGetModeInfo %03Xh", mode);
  std::memset(info, 0, 256);
  auto put = [&](int offset, uint16_t v) { PutLe16(info + offset, v); };
  put(0, 0x9B);  // mode supported, colour, graphics, windowed
  info[2] = 7;   // window A readable and writable
  put(4, machine.granularityKb);
  put(6, machine.windowSizeKb);
  put(8, 0xA000);
  put(0x10, machine.xResolution);
  put(0x12, machine.xResolution);
  put(0x14, machine.yResolution);
  info[0x16] = 8;
  info[0x17] = 16;
  info[0x19] = 8;
}

void VesaSetWindow(uint16_t position) {
  pc::Trace("VesaSetWindow %u", position);
  machine.windowPosition = position;
  pc::MapWindow();
}

uint8_t* VideoWindow() {
  if (!machine.window) pc::MapWindow();
  return machine.window;
}

// VGA ports.

void VgaPortOut(uint16_t port, uint8_t value) {
  if (port == 0x3C8) {
    machine.dacWriteIndex = value;
    machine.dacComponent = 0;
  } else if (port == 0x3C9) {
    machine.dac[machine.dacWriteIndex * 3 + machine.dacComponent] = value & 63;
    if (++machine.dacComponent == 3) {
      machine.dacComponent = 0;
      machine.dacWriteIndex++;
    }
  }
}

uint8_t VgaPortIn(uint16_t port) {
  if (port != 0x3DA) return 0xFF;
  if (!machine.inRetrace) {
    pc::PcFrameBoundary();
    machine.pollsSinceFrame = 0;
    machine.inRetrace = true;
    return 0x08;
  }
  machine.inRetrace = false;
  return 0x00;
}

// Mouse driver.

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

// XMS driver.

uint8_t XmsDriverInstallCheck() {
  pc::Trace("XmsInstallCheck");
  return machine.xms ? 0x80 : 0x00;
}

XmsEntryPoint XmsDriverEntryPoint() {
  pc::Trace("XmsEntryPoint");
  return machine.xms ? XmsEntryPoint{0xFE00, 0x0010} : XmsEntryPoint{0, 0};
}

namespace {

// Conventional memory reachable by a move: the video window at A000h.
uint8_t* Conventional(uint32_t address, uint32_t length) {
  uint16_t segment = static_cast<uint16_t>(address >> 16);
  uint16_t offset = static_cast<uint16_t>(address);
  if (segment != 0xA000 || static_cast<uint32_t>(offset) + length > 65536u) return nullptr;
  return VideoWindow() + offset;
}

void Fail(XmsRegisters& regs, uint8_t code) {
  regs.ax = 0;
  regs.bx = code;
}

void XmsMove(XmsRegisters& regs) {
  const uint8_t* r = regs.moveRecord;
  if (!r) return Fail(regs, kXmsInvalidLength);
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
    auto it = pc::xmsBlocks.find(sourceHandle);
    if (it == pc::xmsBlocks.end()) return Fail(regs, kXmsInvalidSourceHandle);
    if (static_cast<uint64_t>(sourceOffset) + length > it->second.bytes.size())
      return Fail(regs, sourceOffset > it->second.bytes.size() ? kXmsInvalidSourceOffset : kXmsInvalidLength);
    source = it->second.bytes.data() + sourceOffset;
  }
  if (destHandle == 0) {
    dest = Conventional(destOffset, length);
    if (!dest) return Fail(regs, kXmsInvalidDestOffset);
    if (machine.window != pc::scratchWindow) {
      uint32_t windowStart = static_cast<uint32_t>(machine.window - machine.vram);
      pc::TextRecordVideoWritten(windowStart + static_cast<uint16_t>(destOffset), length);
    }
  } else {
    auto it = pc::xmsBlocks.find(destHandle);
    if (it == pc::xmsBlocks.end()) return Fail(regs, kXmsInvalidDestHandle);
    if (static_cast<uint64_t>(destOffset) + length > it->second.bytes.size())
      return Fail(regs, destOffset > it->second.bytes.size() ? kXmsInvalidDestOffset : kXmsInvalidLength);
    dest = it->second.bytes.data() + destOffset;
  }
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
      if (pc::xmsBlocks.size() >= pc::kXmsMaxHandles) return Fail(regs, kXmsOutOfHandles);
      if (pc::xmsUsedKb + regs.dx > machine.xmsFreeKb) return Fail(regs, kXmsOutOfMemory);
      uint16_t handle = pc::nextXmsHandle++;
      pc::xmsBlocks[handle].bytes.assign(static_cast<size_t>(regs.dx) * 1024u, 0);
      pc::xmsUsedKb += regs.dx;
      regs.ax = 1;
      regs.dx = handle;
      return;
    }
    case 0x0A: {
      pc::Trace("XmsFree %u", regs.dx);
      auto it = pc::xmsBlocks.find(regs.dx);
      if (it == pc::xmsBlocks.end()) return Fail(regs, kXmsInvalidHandle);
      pc::xmsUsedKb -= static_cast<uint32_t>(it->second.bytes.size() / 1024u);
      pc::xmsBlocks.erase(it);
      regs.ax = 1;
      return;
    }
    case 0x0B: return XmsMove(regs);
    default: return Fail(regs, kXmsNotImplemented);
  }
}
