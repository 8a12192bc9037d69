// The sound kit's machinery, shared by every backend, and what a backend
// gives it: the Device the mixed sound goes to.
#pragma once
#include "backends/common/module_cost.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backends/common/backend.h"
#include "backends/common/sound_driver_file.h"
#include "pc/sound_kit.h"

// The kit's machinery, shared by every backend: the driver files, the module
// loader and the mixer (libopenmpt) live in backends/common/sound_kit.cpp; a
// backend supplies the Device the mixed sound goes to and makes the one Kit
// (soundkit::TheKit, backends/common/backend.h) that the SoundKit* calls go
// to. A backend may extend the kit's two loading steps (StartDriver,
// ReadModule) in a kit of its own derived from Kit.
namespace soundkit {

// The sound a started card gives.
struct CardFormat {
  uint32_t rate = 44100;  // frames per second
  uint8_t bits = 16;      // 8: unsigned bytes, 16: signed little-endian words
  uint8_t channels = 2;   // 1 mono, 2 stereo (left first)
  uint32_t FrameBytes() const { return static_cast<uint32_t>(bits / 8) * channels; }
};

// Settings of SoundKitLoadDriver and the kit's limits.
constexpr uint32_t kDefaultMixingBufferBytes = 4096;  // when the second setting is 0

// The host device is fed in periods of at most the mixing buffer and at most
// 1/80 s (a power of two frames), so that a volume change is heard within two
// periods, under 25 ms, whatever the card, while the audio thread wakes no
// more often than that needs (each wake-up costs the system a timer and two
// calls; the mixer runs only once in several, Device::StretchesMixedAhead).
inline uint32_t HostPeriodFrames(const CardFormat& format, uint32_t mixingBufferBytes) {
  uint32_t limit = std::min(mixingBufferBytes / format.FrameBytes(), format.rate / 80);
  uint32_t frames = 32;  // 8 ms at the slowest rate a card has, 4,000 Hz
  while (frames * 2 <= limit) frames *= 2;
  return frames;
}

class Kit;

// Where a started card's sound goes. Open is called when a driver loads and
// answers false when the device does not respond; from then until Close the
// device takes sound from Kit::Render. Lock/Unlock enclose every change of
// the kit's state that Render reads (the host renders on its audio thread).
// StretchesMixedAhead: when Render needs the song's next stretch (one call of
// the mixer, as long as that Render asks for, at most the mixing buffer), it
// mixes this many stretches in a row and keeps the ones not yet asked for.
// The calls of the mixer and so the song's sound are the same; the volume is
// still applied as each stretch is taken, and a song that is loaded, freed
// or started drops what was kept. A device fed in fixed periods from a thread that
// sleeps between them mixes from cold caches less often.
class Device {
 public:
  virtual ~Device() = default;
  virtual bool Open(Kit& kit, const CardFormat& format, uint32_t mixingBufferBytes) = 0;
  virtual void Close() = 0;
  virtual void Lock() {}
  virtual void Unlock() {}
  virtual uint32_t StretchesMixedAhead() const { return 1; }
};

class Kit {
 public:
  explicit Kit(Device& device) : device_(device) {}
  virtual ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // The SoundKit* calls (pc/sound_kit.h), traced.
  uint16_t LoadDriver(const char* driverFile, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                      uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel);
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

  // Codes of the loaders that let the program go on.
  static bool DriverCodeGoesOn(int code) { return code == 0 || code == 5 || code >= 13; }
  static bool ModuleCodeGoesOn(int code) { return code == 0 || code >= 7; }

 protected:
  // The driver loader's step after the previous card is closed: reads the
  // driver file and starts the card; answers the loader code.
  virtual uint16_t StartDriver(const std::string& name, int32_t fileOffset, uint16_t firstSetting,
                               uint16_t secondSetting, uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel);
  // The module loader's step: reads and opens the song (module null when it
  // does not load); answers the module code.
  virtual uint16_t ReadModule(uint16_t fileHandle, int32_t fileOffset, struct openmpt_module*& module);
  bool OpenCard(const SoundCardInfo& info, uint16_t firstSetting, uint16_t secondSetting);
  void CloseCard();

 private:
  struct Guard {
    explicit Guard(Device& d) : device(d) { device.Lock(); }
    ~Guard() { device.Unlock(); }
    Device& device;
  };

  Device& device_;
  bool driverLoaded_ = false;
  SoundCardInfo card_;
  CardFormat format_;
  uint32_t mixingBufferBytes_ = kDefaultMixingBufferBytes;
  struct openmpt_module* module_ = nullptr;
  bool mixing_ = false;
  bool playing_ = false;
  uint8_t volume_ = 64;
  // The song as mixed: scratch_ holds up to stretchesAhead_ stretches of at
  // most the mixing buffer each, mixedFrames_ frames, the first takenFrames_
  // of them already rendered.
  std::vector<float> scratch_;
  uint32_t stretchesAhead_ = 1;
  uint32_t mixedFrames_ = 0;
  uint32_t takenFrames_ = 0;
  void DropMixed() { mixedFrames_ = takenFrames_ = 0; }
  uint32_t MixAhead(uint32_t stretchFrames);
};

}  // namespace soundkit
