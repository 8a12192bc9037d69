// The sound kit: loadable driver files per card, a music-module loader and
// the mixer that plays a module in the background.
//
// What the program relies on:
// - SoundKitLoadDriver reads the driver file (a zero-ended name in the
//   current directory, from the file offset), starts the card with the port, IRQ and DMA channel
//   given, detecting each one given as FFFFh or 255, and writes the values in
//   use back. It answers 0 when the card runs, or a loader code:
//   4 the card cannot use that DMA channel, 6 the device does not respond,
//   9 the driver file is too large, 10 its identification string is wrong,
//   11 it is missing or cannot be read. The first setting is the highest
//   mixing rate in kHz, the second the mixing buffer's size in bytes.
// - SoundKitFreeDriver shuts the card down; with no driver loaded it does
//   nothing, so it may be called any number of times.
// - SoundKitLoadModule loads a song from an open file (its DOS handle) and
//   fills the header: bytes 82 to 113 mark the song's channels, FFh for each
//   channel it does not use. It answers 0 when loaded, or a module code:
//   1 recognised but cannot be loaded (or more than 32 channels), 3 not a
//   module the kit knows, 4 too large for its memory: a file over 4 MB, or
//   a header that claims more patterns than the kit can hold (it is weighed
//   before the module is loaded).
// - Music plays by itself once started, mixed at the card's rate and depth;
//   SoundKitSetVolume (0 to 64) takes effect within one mixing buffer.
#pragma once
#include <cstdint>

struct ModuleHeader {
  uint8_t bytes[256];
};

uint16_t SoundKitLoadDriver(const char* driverFile, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                            uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel);
void SoundKitFreeDriver();
bool SoundKitHasExpandedMemory();
uint16_t SoundKitLoadModule(uint16_t fileHandle, int32_t fileOffset, uint16_t& expandedMemoryFlag,
                            ModuleHeader& header);
void SoundKitFreeModule();
uint16_t SoundKitStartMixer(uint8_t channels, uint8_t reserved);
void SoundKitStopMixer();
void SoundKitStartPlaying();
void SoundKitStopPlaying();
uint16_t SoundKitSetVolume(uint8_t volume);
