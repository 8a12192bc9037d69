// The sound-card dialogue, the driver load and the exit step.
#pragma once
#include <cstdint>
#include "content/counted_string.h"

struct SoundConfig {
  CountedString driverFile;
  uint16_t basePort;
  uint8_t irq;
  uint8_t dmaChannel;
  uint16_t firstSetting;
  uint16_t secondSetting;
};

extern SoundConfig Sound;
extern uint16_t ExpandedMemoryFlag;

CountedString SelectSoundDevice();
[[noreturn]] void SoundFailure(const CountedString& message);
