// The driver-file reader: ParseSoundDriverFile on the bytes, and the sound
// kit loading them as a driver file from the current directory (the card
// started with every value detected, then shut down). Either answers one of
// its documented codes.
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "backends/common/sound_driver_file.h"
#include "backends/common/sound_output.h"
#include "pc/sound_kit.h"
#include "backends/sim/sim_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchDir();
  fuzzing::Fresh();
  std::vector<uint8_t> bytes(data, data + size);
  SoundCardInfo info;
  uint16_t parsed = ParseSoundDriverFile(bytes, info);
  if (parsed != 0 && parsed != 9 && parsed != 10 && parsed != 11) std::abort();
  if (parsed == 0 && (info.channels < 1 || info.channels > 2 || (info.bits != 8 && info.bits != 16))) std::abort();

  fuzzing::WriteBytes("CARD.DAT", data, size);
  uint16_t port = 0xFFFF;
  uint8_t irq = 255, dma = 255;
  uint16_t code = SoundKitLoadDriver("CARD.DAT", 0, 45, 4096, port, irq, dma);
  if (code > 11) std::abort();
  if (parsed != 0 && code == 0) std::abort();  // a file the reader refuses never starts a card
  SoundKitFreeDriver();
  sim::SoundCloseOutput();
  return 0;
}
