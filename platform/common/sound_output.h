// Between the simulated PC (or the host) and the sound kit's output.
#pragma once
#include <cstdint>

namespace pc {

// Machine options of the simulated PC: the card does not respond; the kit's
// loaders answer a fixed code (-1: they answer for themselves).
extern bool soundDeviceResponds;
extern int forcedDriverCode;
extern int forcedModuleCode;

// The simulated PC's sound output goes to this WAV file (null: none). Audio
// is rendered in virtual time: the clock calls SoundVirtualTimePassed for
// every stretch of time that passes, and the kit renders exactly that much.
void SoundSetWavOutput(const char* path);
void SoundVirtualTimePassed(uint64_t microseconds);
// Ends the WAV file (sizes written); called when the program ends.
void SoundCloseOutput();

}  // namespace pc
