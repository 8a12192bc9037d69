// The simulated PC's devices beyond what every backend has: machine options
// that only a test sets, and the sound card's output to a WAV file in virtual
// time. None of this is in the host reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "backends/common/sound_output.h"

namespace sim {

// Machine options (sim::Reset sets them from Options).
// Creates, writes, renames and deletes are refused with 5, access denied
// (the file calls are wrapped at link time: backends/sim/sim_files.cpp).
extern bool readOnlyDirectory;
// false: the sound card does not respond (the driver loader answers 6).
extern bool soundDeviceResponds;
// >= 0: the driver loader answers this code; when the code lets the program
// go on (0, 5, 13 and up) the card is still started, from the built-in
// driver of that name if the file itself does not load.
extern int forcedDriverCode;
// >= 0: the module loader answers this code (the song is still loaded when
// the code lets the program go on: 0, 7 and up).
extern int forcedModuleCode;

// The sound output goes to this WAV file (null: none). Audio is rendered in
// virtual time: the clock calls SoundVirtualTimePassed for every stretch of
// time that passes, and the kit renders exactly that much. The WAV file has
// the format of the card that is started (its rate, 8 or 16 bits, mono or
// stereo) and holds what the card gives from the moment its driver loads
// until it is released (silence while no song plays). With no card started
// it is an empty 44.1 kHz 16-bit stereo file.
void SoundSetWavOutput(const char* path);
void SoundVirtualTimePassed(uint64_t microseconds);
// Ends the WAV file (sizes written); called when the program ends.
void SoundCloseOutput();

// A WAV file being written: header first, sizes filled in by Finish.
class WavWriter {
 public:
  ~WavWriter() { Finish(); }
  bool Open(const std::string& path, const soundkit::CardFormat& format);
  bool IsOpen() const { return file_ != nullptr; }
  const soundkit::CardFormat& Format() const { return format_; }
  void Write(const uint8_t* bytes, size_t count);
  void Finish();

 private:
  FILE* file_ = nullptr;
  soundkit::CardFormat format_;
  uint64_t dataBytes_ = 0;
};

}  // namespace sim
