// The sound kit's reading of its two kinds of file through DOS, shared by
// every backend's kit: the driver file (checked against the card's ports,
// IRQs and DMA channels) and the song's bytes (weighed before any loader
// sees them).
#pragma once
#include <cstdint>
#include <vector>

#include "backends/common/sound_driver_file.h"

namespace soundkit {

// Reads a DOS file from an offset to its end, at most limit + 1 bytes (so
// that a file over the limit shows). Answers a DOS error code.
uint16_t ReadThroughDos(uint16_t handle, uint32_t offset, uint32_t limit, std::vector<uint8_t>& bytes);

// The card a driver file starts, with the settings in use.
struct DriverChoice {
  SoundCardInfo info;
  uint16_t port = 0;
  uint8_t irq = 0;
  uint8_t dmaChannel = 0;
};

// Reads the driver file name (zero-ended) from the offset and checks the
// port, IRQ and DMA channel asked (FFFFh and 255: the card's detected
// value). Answers 0 with choice filled, or the loader code: 11 missing or
// unreadable, 9 too large, 10 a wrong identification, 11 damaged, 1 a port,
// 2 an IRQ, 4 a DMA channel the card cannot use.
uint16_t ReadDriverFile(const char* name, int32_t fileOffset, uint16_t basePort, uint8_t irq, uint8_t dmaChannel,
                        DriverChoice& choice);

// Reads a song from an open file (its DOS handle) from the offset and weighs
// its header (module_cost.h). Answers 0 with bytes filled, or the module
// code: 1 a read failure or a negative offset, 4 larger than the kit takes,
// or the weighing's code.
uint16_t ReadModuleFile(uint16_t fileHandle, int32_t fileOffset, std::vector<uint8_t>& bytes);

}  // namespace soundkit
