// The machine's state, its power-on reset, the trace of platform calls and
// the clock that input polls drive. The devices are in files of their own:
// video_window.cpp (video BIOS and the VESA window), vga_dac.cpp (the DAC and
// the retrace), mouse_driver.cpp, keyboard.cpp, xms_driver.cpp.
#include "backends/common/pc.h"

#include <cstdarg>
#include <cstring>

#include "backends/common/devices.h"
#include "backends/common/pointer_actions.h"
#include "backends/common/text_record.h"

namespace pc {

Machine machine;
FILE* traceFile = nullptr;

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
  ResetKeyboard();
  ResetXms();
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
