// Between the simulated PC (or the host) and the sound kit's output.
#pragma once
#include "platform/common/module_cost.h"
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/backend.h"
#include "platform/common/sound_driver_file.h"
#include "platform/sound_kit.h"

namespace pc {

// Machine options of the simulated PC: the card does not respond; the kit's
// loaders answer a fixed code (-1: they answer for themselves).
extern bool soundDeviceResponds;
extern int forcedDriverCode;
extern int forcedModuleCode;

// The simulated PC's sound output goes to this WAV file (null: none). Audio
// is rendered in virtual time: the clock calls SoundVirtualTimePassed for
// every stretch of time that passes, and the kit renders exactly that much.
// The WAV file has the format of the card that is started (its rate, 8 or 16
// bits, mono or stereo) and holds what the card gives from the moment its
// driver loads until it is released (silence while no song plays). With no
// card started it is an empty 44.1 kHz 16-bit stereo file.
void SoundSetWavOutput(const char* path);
void SoundVirtualTimePassed(uint64_t microseconds);
// Ends the WAV file (sizes written); called when the program ends.
void SoundCloseOutput();

}  // namespace pc

// The kit's machinery, shared by both backends: the driver files, the module
// loader and the mixer (libopenmpt) live in platform/common/sound_kit.cpp; a
// backend supplies the Device the mixed sound goes to and defines the
// SoundKit* calls over one Kit.
namespace soundkit {

// The sound a started card gives.
struct CardFormat {
  uint32_t rate = 44100;  // frames per second
  uint8_t bits = 16;      // 8: unsigned bytes, 16: signed little-endian words
  uint8_t channels = 2;   // 1 mono, 2 stereo (left first)
  uint32_t FrameBytes() const { return static_cast<uint32_t>(bits / 8) * channels; }
};

// Settings of SoundKitLoadDriver and the kit's limits.
constexpr uint32_t kMaxDriverFileBytes = 4096;
constexpr uint32_t kDefaultMixingBufferBytes = 4096;      // when the second setting is 0

// The host device is fed in periods of at most the mixing buffer and at most
// 1/80 s (a power of two frames), so that a volume change is heard within two
// periods whatever the card.
uint32_t HostPeriodFrames(const CardFormat& format, uint32_t mixingBufferBytes);

class Kit;

// Where a started card's sound goes. Open is called when a driver loads and
// answers false when the device does not respond; from then until Close the
// device takes sound from Kit::Render. Lock/Unlock enclose every change of
// the kit's state that Render reads (the host renders on its audio thread).
class Device {
 public:
  virtual ~Device() = default;
  virtual bool Open(Kit& kit, const CardFormat& format, uint32_t mixingBufferBytes) = 0;
  virtual void Close() = 0;
  virtual void Lock() {}
  virtual void Unlock() {}
};

class Kit {
 public:
  explicit Kit(Device& device) : device_(device) {}
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // The SoundKit* calls (platform/sound_kit.h), traced.
  uint16_t LoadDriver(const char* driverFile, int32_t fileOffset, uint16_t firstSetting,
                      uint16_t secondSetting, uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel);
  void FreeDriver();
  bool HasExpandedMemory();
  uint16_t LoadModule(uint16_t fileHandle, int32_t fileOffset, uint16_t& expandedMemoryFlag, ModuleHeader& header);
  void FreeModule();
  uint16_t StartMixer(uint8_t channels, uint8_t reserved);
  void StopMixer();
  void StartPlaying();
  void StopPlaying();
  uint16_t SetVolume(uint8_t volume);

  // The device's side: the next `frames` frames of the card's sound, in its
  // format, into out (frames * FrameBytes() bytes). Silence unless a song
  // is loaded, the mixer runs and the song plays.
  void Render(uint8_t* out, uint32_t frames);

  bool DriverLoaded() const { return driverLoaded_; }
  const CardFormat& Format() const { return format_; }
  const SoundCardInfo& Card() const { return card_; }
  uint32_t MixingBufferBytes() const { return mixingBufferBytes_; }

 private:
  struct Guard {
    explicit Guard(Device& d) : device(d) { device.Lock(); }
    ~Guard() { device.Unlock(); }
    Device& device;
  };
  uint16_t StartCard(const std::string& name, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                     uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel);
  void CloseCard();
  bool OpenCard(const SoundCardInfo& info, uint16_t firstSetting, uint16_t secondSetting);
  uint16_t ReadModule(uint16_t fileHandle, int32_t fileOffset, struct openmpt_module*& module);

  Device& device_;
  bool driverLoaded_ = false;
  SoundCardInfo card_;
  CardFormat format_;
  uint32_t mixingBufferBytes_ = kDefaultMixingBufferBytes;
  struct openmpt_module* module_ = nullptr;
  bool mixing_ = false;
  bool playing_ = false;
  uint8_t volume_ = 64;
  std::vector<float> scratch_;
};

// A WAV file being written: header first, sizes filled in by Finish.
class WavWriter {
 public:
  ~WavWriter() { Finish(); }
  bool Open(const std::string& path, const CardFormat& format);
  bool IsOpen() const { return file_ != nullptr; }
  const CardFormat& Format() const { return format_; }
  void Write(const uint8_t* bytes, size_t count);
  void Finish();

 private:
  FILE* file_ = nullptr;
  CardFormat format_;
  uint64_t dataBytes_ = 0;
};

// The WAV file named by pc::SoundSetWavOutput ("" when none).
const std::string& WavOutputPath();

// The simulated PC's output while its card runs: pc::SoundVirtualTimePassed
// and pc::SoundCloseOutput go to it (null: time passes in silence).
class VirtualTimeOutput {
 public:
  virtual ~VirtualTimeOutput() = default;
  virtual void TimePassed(uint64_t microseconds) = 0;
  // Ends the WAV file; false when no card wrote one since the last close.
  virtual bool CloseOutput() = 0;
};
void SetVirtualTimeOutput(VirtualTimeOutput* output);


}  // namespace soundkit
