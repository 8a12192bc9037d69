// Placeholder sound kit until the mixer is in place: no card responds.
#include "platform/sound_kit.h"
#include "platform/common/pc.h"

// Gives fixed answers to the kit calls and keeps no driver or song state; the refused driver load
// leaves the port, IRQ and DMA references as the caller set them.
uint16_t SoundKitLoadDriver(const CountedString&, int32_t, uint16_t, uint16_t, uint16_t&, uint8_t&, uint8_t&) {
  pc::Trace("SoundKitLoadDriver");
  return 6;
}
void SoundKitFreeDriver() { pc::Trace("SoundKitFreeDriver"); }
bool SoundKitHasExpandedMemory() { return false; }
// The header is left unfilled, so a caller must check the code before reading its channel bytes.
uint16_t SoundKitLoadModule(uint16_t, int32_t, uint16_t&, ModuleHeader&) { return 3; }
void SoundKitFreeModule() {}
uint16_t SoundKitStartMixer(uint8_t, uint8_t) { return 0; }
void SoundKitStopMixer() {}
void SoundKitStartPlaying() {}
void SoundKitStopPlaying() {}
uint16_t SoundKitSetVolume(uint8_t) { return 0; }

#include "platform/common/sound_output.h"
namespace pc {
bool soundDeviceResponds = true;
int forcedDriverCode = -1;
int forcedModuleCode = -1;
void SoundSetWavOutput(const char*) {}
void SoundVirtualTimePassed(uint64_t) {}
void SoundCloseOutput() {}
}  // namespace pc
