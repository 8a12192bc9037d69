// The VGA ports the program uses: the DAC's write index and data (3C8h,
// 3C9h) and the input status register's retrace bit (3DAh), whose wait is
// where a frame passes.
#include "backends/common/pc.h"
#include "pc/vga_ports.h"

using pc::machine;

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
