// The sound kit in the browser: the same driver files and loader codes as on
// the host (a song is weighed from its header first, then libopenmpt probes
// and loads it), the card's sound made by libopenmpt in an AudioWorklet (the
// chiptune3 package's build of it, driven by quillmar-sound.worklet.js) at
// the card's rate, depth and channels. The worklet takes every command
// before its next 128-frame render quantum, so a volume change is heard at
// once (within 3 ms at 44.1 kHz).
#include <algorithm>
#include <vector>

#include "platform/common/module_cost.h"
#include "platform/common/pc.h"
#include "platform/common/sound_driver_file.h"
#include "platform/dos.h"
#include "platform/sound_kit.h"
#include "platform/web/web_internal.h"

namespace {

constexpr uint32_t kMaxDriverFileBytes = 4096;
constexpr uint32_t kMaxModuleBytes = 4u * 1024u * 1024u;  // larger songs: code 4
constexpr int32_t kMaxModuleChannels = 32;                // more: code 1

bool driverLoaded = false;
bool moduleLoaded = false;
uint8_t volume = 64;  // kept from one card to the next, as the kit keeps it

// Reads a DOS file from an offset to its end, at most limit + 1 bytes (so
// that a file over the limit shows). Answers a DOS error code.
uint16_t ReadThroughDos(uint16_t handle, uint32_t offset, uint32_t limit, std::vector<uint8_t>& bytes) {
  bytes.assign(limit + 1, 0);
  uint16_t code = DosSeek(handle, offset);
  size_t have = 0;
  while (code == 0 && have < bytes.size()) {
    uint32_t got = 0;
    uint32_t want = static_cast<uint32_t>(std::min<size_t>(64 * 1024, bytes.size() - have));
    code = DosRead(handle, bytes.data() + have, want, got);
    have += got;
    if (got < want) break;
  }
  bytes.resize(have);
  return code;
}

template <typename T>
bool Contains(const std::vector<T>& list, T v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

uint16_t SoundKitLoadDriver(const char* driverFile, int32_t fileOffset, uint16_t firstSetting,
                            uint16_t secondSetting, uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel) {
  (void)secondSetting;  // the worklet renders 128 frames at a time, well within any mixing buffer
  SoundKitFreeDriver();
  uint16_t handle = 0;
  if (fileOffset < 0 || DosOpen(driverFile, kDosRead, handle) != 0) return 11;
  std::vector<uint8_t> bytes;
  uint16_t readCode = ReadThroughDos(handle, static_cast<uint32_t>(fileOffset), kMaxDriverFileBytes, bytes);
  DosClose(handle);
  if (readCode != 0) return 11;
  SoundCardInfo info;
  uint16_t code = ParseSoundDriverFile(bytes, info);
  if (code != 0) return code;
  uint16_t port = basePort == 0xFFFF ? info.detectedPort : basePort;
  uint8_t irqInUse = irq == 255 ? info.detectedIrq : irq;
  uint8_t dma = dmaChannel == 255 ? info.detectedDma : dmaChannel;
  if (!Contains(info.ports, port)) return 1;
  if (!Contains(info.irqs, irqInUse)) return 2;
  if (!Contains(info.dmaChannels, dma)) return 4;
  uint32_t rate = info.sampleRate;
  if (firstSetting != 0) rate = std::min<uint32_t>(rate, firstSetting * 1000u);
  if (!web_sound_open(static_cast<int>(rate), info.bits, info.channels)) return 6;
  driverLoaded = true;
  web_sound_command("volume", volume);
  basePort = port;
  irq = irqInUse;
  dmaChannel = dma;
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
  uint16_t code = 1;
  std::vector<uint8_t> bytes;
  if (fileOffset >= 0 && ReadThroughDos(fileHandle, static_cast<uint32_t>(fileOffset), kMaxModuleBytes, bytes) == 0) {
    soundkit::ModuleCost cost;
    if (bytes.size() > kMaxModuleBytes) {
      code = 4;
    } else if (uint16_t refused = soundkit::CheckModuleCost(bytes.data(), bytes.size(), cost)) {
      code = refused;
    } else if (driverLoaded) {
      code = static_cast<uint16_t>(web_sound_load(bytes.data(), static_cast<int>(bytes.size()), &channels));
      if (code == 0 && (channels < 1 || channels > kMaxModuleChannels)) {
        code = 1;
        web_sound_command("free", 0);
      }
    }
  }
  if (code != 0) channels = 0;
  if (code == 0) moduleLoaded = true;
  for (int i = 0; i < kMaxModuleChannels; i++) header.bytes[82 + i] = i < channels ? static_cast<uint8_t>(i) : 0xFF;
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
