// The module path through the sound kit: arbitrary bytes as a song file,
// loaded from its DOS handle, and when it loads, mixed for a moment of
// virtual time into a WAV file at a loud and a soft volume, then stopped and
// freed, as the program plays a song.
#include <cstdlib>

#include "fuzz_support.h"
#include "backends/common/sound_driver_file.h"
#include "backends/common/sound_output.h"
#include "backends/sim/sim_machine.h"
#include "pc/sound_kit.h"
#include "backends/sim/sim_devices.h"

namespace {

void WriteDriverFiles() {
  for (const DriverFileImage& image : BuildSoundDriverFiles())
    fuzzing::WriteBytes(image.fileName.c_str(), image.bytes.data(), image.bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    fuzzing::EnterScratchDir();
    WriteDriverFiles();
    return true;
  }();
  (void)once;
  fuzzing::Fresh();
  sim::SoundSetWavOutput("out.wav");
  uint16_t port = 0xFFFF;
  uint8_t irq = 255, dma = 255;
  // An 8-bit mono card and a 16-bit stereo one, by the input's length.
  const char* card = size % 2 ? "SB1X.DAT" : "GUS.DAT";
  if (SoundKitLoadDriver(card, 0, 22, 1024, port, irq, dma) != 0) std::abort();

  fuzzing::WriteBytes("song.mod", data, size);
  uint16_t handle = 0;
  if (DosOpen("song.mod", kDosRead, handle) != 0) std::abort();
  uint16_t flag = 0;
  ModuleHeader header{};
  uint16_t code = SoundKitLoadModule(handle, 0, flag, header);
  DosClose(handle);
  if (code != 0 && code != 1 && code != 3 && code != 4) std::abort();
  if (code == 0) {
    uint8_t channels = 0;
    while (channels < 32 && header.bytes[82 + channels] == channels) channels++;
    for (int i = 82 + channels; i <= 113; i++)
      if (header.bytes[i] != 0xFF) std::abort();  // 0 to N-1, then FFh
    SoundKitStartMixer(channels, 0);
    SoundKitStartPlaying();
    sim::PassMicroseconds(20000);
    SoundKitSetVolume(8);
    sim::PassMicroseconds(20000);
    SoundKitStopPlaying();
    SoundKitStopMixer();
  }
  SoundKitFreeModule();
  SoundKitFreeDriver();
  sim::SoundCloseOutput();
  return 0;
}
