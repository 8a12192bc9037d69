// The sound kit's operations, on the backend's kit.
#include "backends/common/sound_output.h"
#include "pc/sound_kit.h"

using soundkit::TheKit;

// The previous card is closed before the new file is read, so a failed load leaves no driver
// running.
uint16_t SoundKitLoadDriver(const char* driverFile, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                            uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel) {
  return TheKit().LoadDriver(driverFile, fileOffset, firstSetting, secondSetting, basePort, irq, dmaChannel);
}
void SoundKitFreeDriver() { TheKit().FreeDriver(); }
bool SoundKitHasExpandedMemory() { return TheKit().HasExpandedMemory(); }
// With no song opened, header bytes 82 to 113 are all FFh; a code from 1 to 6 then keeps the
// earlier song.
uint16_t SoundKitLoadModule(uint16_t fileHandle, int32_t fileOffset, uint16_t& expandedMemoryFlag,
                            ModuleHeader& header) {
  return TheKit().LoadModule(fileHandle, fileOffset, expandedMemoryFlag, header);
}
void SoundKitFreeModule() { TheKit().FreeModule(); }
uint16_t SoundKitStartMixer(uint8_t channels, uint8_t reserved) { return TheKit().StartMixer(channels, reserved); }
void SoundKitStopMixer() { TheKit().StopMixer(); }
// Rewinds to the song's start, and does nothing without a loaded song.
void SoundKitStartPlaying() { TheKit().StartPlaying(); }
void SoundKitStopPlaying() { TheKit().StopPlaying(); }
// Values above 64 are held at 64, so 100 plays at full volume.
uint16_t SoundKitSetVolume(uint8_t volume) { return TheKit().SetVolume(volume); }
