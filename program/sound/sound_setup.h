// The sound-card dialogue, the driver load and the exit step.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"

struct SoundConfig {
  CountedString driverFile{};
  uint16_t basePort = 0;
  uint8_t irq = 0;
  uint8_t dmaChannel = 0;
  uint16_t firstSetting = 0;
  uint16_t secondSetting = 0;
};

extern SoundConfig Sound;
extern uint16_t ExpandedMemoryFlag;
// Part of ResetSoundState.
void ResetSoundSetupState();

CountedString SelectSoundDevice();
[[noreturn]] void SoundFailure(const CountedString& message);
