// The sound kit in the browser: the same driver files and loader codes as on
// the host (a song is weighed from its header first, then libopenmpt probes
// and loads it), the card's sound made by libopenmpt (the chiptune3
// package's build of it) in the page's sound worker and played by the page's
// AudioContext at the card's rate, depth and channels
// (quillmar-sound.worker.js, quillmar-page.js). The context takes sound in
// periods as long as the host device's (soundkit::HostPeriodFrames), and the
// volume is applied as the context plays, so a volume key is heard within
// two periods, as on the host, however far ahead the song is mixed.
#include <algorithm>
#include <vector>

#include "backends/common/module_cost.h"
#include "backends/common/pc.h"
#include "backends/common/sound_driver_file.h"
#include "backends/common/sound_files.h"
#include "backends/common/sound_output.h"
#include "backends/web/web_internal.h"
#include "pc/dos.h"
#include "pc/sound_kit.h"

namespace {

bool driverLoaded = false;
bool moduleLoaded = false;
uint8_t volume = 64;  // kept from one card to the next, as the kit keeps it

}  // namespace

uint16_t SoundKitLoadDriver(const char* driverFile, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                            uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel) {
  SoundKitFreeDriver();
  soundkit::DriverChoice choice;
  uint16_t code = soundkit::ReadDriverFile(driverFile, fileOffset, basePort, irq, dmaChannel, choice);
  if (code != 0) return code;
  const SoundCardInfo& info = choice.info;
  uint32_t rate = info.sampleRate;
  if (firstSetting != 0) rate = std::min<uint32_t>(rate, firstSetting * 1000u);
  soundkit::CardFormat format{rate, info.bits, info.channels};
  uint32_t bufferBytes = secondSetting != 0 ? secondSetting : soundkit::kDefaultMixingBufferBytes;
  bufferBytes = std::max(bufferBytes, format.FrameBytes());
  uint32_t period = soundkit::HostPeriodFrames(format, bufferBytes);
  if (!web_sound_open(static_cast<int>(rate), info.bits, info.channels, static_cast<int>(period))) return 6;
  driverLoaded = true;
  web_sound_command("volume", volume);
  basePort = choice.port;
  irq = choice.irq;
  dmaChannel = choice.dmaChannel;
  return 0;
}

void SoundKitFreeDriver() {
  if (!driverLoaded) return;
  web_sound_close();
  driverLoaded = false;
  moduleLoaded = false;
}

bool SoundKitHasExpandedMemory() { return false; }

uint16_t SoundKitLoadModule(uint16_t fileHandle, int32_t fileOffset, uint16_t& expandedMemoryFlag,
                            ModuleHeader& header) {
  (void)expandedMemoryFlag;  // no expanded memory: the song is always in conventional memory
  std::fill(std::begin(header.bytes), std::end(header.bytes), 0);
  int32_t channels = 0;
  std::vector<uint8_t> bytes;
  uint16_t code = soundkit::ReadModuleFile(fileHandle, fileOffset, bytes);
  if (code == 0 && !driverLoaded) code = 1;
  if (code == 0) {
    code = static_cast<uint16_t>(web_sound_load(bytes.data(), static_cast<int>(bytes.size()), &channels));
    if (code == 0 && (channels < 1 || channels > static_cast<int32_t>(soundkit::kMaxModuleChannels))) {
      code = 1;
      web_sound_command("free", 0);
    }
  }
  if (code != 0) channels = 0;
  if (code == 0) moduleLoaded = true;
  for (int i = 0; i < static_cast<int>(soundkit::kMaxModuleChannels); i++)
    header.bytes[82 + i] = i < channels ? static_cast<uint8_t>(i) : 0xFF;
  return code;
}

void SoundKitFreeModule() {
  moduleLoaded = false;
  if (driverLoaded) web_sound_command("free", 0);
}

uint16_t SoundKitStartMixer(uint8_t, uint8_t) {
  if (driverLoaded) web_sound_command("mixer", 1);
  return 0;
}

void SoundKitStopMixer() {
  if (driverLoaded) web_sound_command("mixer", 0);
}

void SoundKitStartPlaying() {
  if (driverLoaded && moduleLoaded) web_sound_command("play", 1);
}

void SoundKitStopPlaying() {
  if (driverLoaded) web_sound_command("play", 0);
}

uint16_t SoundKitSetVolume(uint8_t level) {
  volume = std::min<uint8_t>(level, 64);
  if (driverLoaded) web_sound_command("volume", volume);
  return 0;
}
