// The video BIOS's VESA calls and the 64 KB window onto video memory.
#include <cstring>

#include "backends/common/devices.h"
#include "backends/common/pc.h"
#include "backends/common/text_record.h"
#include "pc/byte_order.h"
#include "pc/video_bios.h"

namespace pc {

// MapWindow points the window here when the position runs past video memory, so VideoWindow still
// returns 64 KB that can be written; nothing written here reaches vram.
uint8_t scratchWindow[65536];

void MapWindow() {
  uint64_t start = static_cast<uint64_t>(machine.windowPosition) * machine.granularityKb * 1024u;
  // With a granularity of 0 the product above would put every position at 0, so positions then
  // count in steps of 1 KB.
  if (machine.granularityKb == 0) start = static_cast<uint64_t>(machine.windowPosition) * 1024u;
  if (start + 65536u <= kVideoMemoryBytes) {
    machine.window = machine.vram + start;
  } else {
    machine.window = scratchWindow;
  }
}

}  // namespace pc

using pc::machine;

uint16_t VesaSetMode(uint16_t mode) {
  pc::Trace("VesaSetMode %03Xh", mode);
  // Bit 15 is only the flag to keep video memory, so 8101h is accepted like 101h. The failure
  // value is 014Fh: 4Fh in the low byte for a known function, 1 in the high byte for failed.
  if (!machine.vesa || (mode & 0x7FFF) != 0x101) return 0x0100 | (0x4F02 & 0xFF);
  if (!pc::PcOpenDisplay()) return 0x0100 | (0x4F02 & 0xFF);
  machine.graphics = true;
  pc::TextRecordClear();
  if ((mode & 0x8000) == 0) std::memset(machine.vram, 0, sizeof machine.vram);
  // Has to come before MapWindow, which computes the window from this position.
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
  // Bytes per scan line: at 8 bits a pixel this equals the width.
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
  // The window may not be mapped yet at the first access.
  if (!machine.window) pc::MapWindow();
  return machine.window;
}
