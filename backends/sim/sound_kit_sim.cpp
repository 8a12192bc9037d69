// The simulated PC's sound card: the kit mixes into the WAV file named by
// sim::SoundSetWavOutput, in virtual time. sim::SoundVirtualTimePassed(us)
// renders exactly that much sound (a fractional-frame remainder carries to
// the next stretch), so the file's length follows the clock to the frame.
// With no WAV file named, nothing is rendered. The card always responds
// unless sim::soundDeviceResponds is false. The loaders' codes can be forced
// (sim::forcedDriverCode, sim::forcedModuleCode): a kit of the simulated PC
// extends the shared kit's two loading steps.
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "backends/common/sound_output.h"
#include "pc/byte_order.h"
#include "backends/sim/sim_devices.h"
#include "pc/sound_kit.h"

namespace sim {

bool soundDeviceResponds = true;
int forcedDriverCode = -1;
int forcedModuleCode = -1;

}  // namespace sim

namespace {

std::string wavOutputPath;

class SimDevice final : public soundkit::Device {
 public:
  bool Open(soundkit::Kit& kit, const soundkit::CardFormat& format, uint32_t mixingBufferBytes) override {
    if (!sim::soundDeviceResponds) return false;
    kit_ = &kit;
    chunkFrames_ = std::max<uint32_t>(1, mixingBufferBytes / format.FrameBytes());
    buffer_.resize(static_cast<size_t>(chunkFrames_) * format.FrameBytes());
    running_ = true;
    const std::string& path = wavOutputPath;
    if (path.empty()) return true;
    const soundkit::CardFormat& now = wav_.Format();
    bool same = wav_.IsOpen() && path == wavPath_ && now.rate == format.rate && now.bits == format.bits &&
                now.channels == format.channels;
    if (!same) {
      remainder_ = 0;
      wavPath_ = path;
      if (!wav_.Open(path, format)) std::fprintf(stderr, "cannot write the sound output %s\n", path.c_str());
    }
    return true;
  }

  void Close() override { running_ = false; }

  void TimePassed(uint64_t microseconds) {
    if (!running_ || !wav_.IsOpen()) return;
    const soundkit::CardFormat& format = wav_.Format();
    uint64_t total = remainder_ + microseconds * format.rate;
    uint64_t frames = total / 1000000u;
    remainder_ = total % 1000000u;
    while (frames > 0) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, chunkFrames_));
      kit_->Render(buffer_.data(), n);
      wav_.Write(buffer_.data(), static_cast<size_t>(n) * format.FrameBytes());
      frames -= n;
    }
  }

  // Ends the WAV file; false when no card wrote one since the last close.
  bool CloseOutput() {
    bool written = wav_.IsOpen();
    wav_.Finish();
    wavPath_.clear();
    return written;
  }

 private:
  soundkit::Kit* kit_ = nullptr;
  bool running_ = false;
  uint32_t chunkFrames_ = 1;
  std::vector<uint8_t> buffer_;
  sim::WavWriter wav_;
  std::string wavPath_;
  uint64_t remainder_ = 0;  // frames x 1000000 not yet rendered
};

// The shared kit with the simulated PC's forced loader codes.
class SimKit final : public soundkit::Kit {
 public:
  using Kit::Kit;

 protected:
  uint16_t StartDriver(const std::string& name, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                       uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel) override {
    const uint16_t portAsked = basePort;
    const uint8_t irqAsked = irq, dmaAsked = dmaChannel;
    uint16_t code = Kit::StartDriver(name, fileOffset, firstSetting, secondSetting, basePort, irq, dmaChannel);
    if (sim::forcedDriverCode < 0) return code;
    uint16_t forced = static_cast<uint16_t>(sim::forcedDriverCode);
    if (DriverCodeGoesOn(forced) && !DriverLoaded()) {
      // The driver file did not start the card: start it from the built-in
      // driver of that name, if there is one (the device must still open).
      for (const DriverFileImage& image : BuildSoundDriverFiles()) {
        if (image.fileName != name) continue;
        SoundCardInfo info;
        if (ParseSoundDriverFile(image.bytes, info) == 0 && OpenCard(info, firstSetting, secondSetting)) {
          basePort = info.detectedPort;
          irq = info.detectedIrq;
          dmaChannel = info.detectedDma;
        }
        break;
      }
    } else if (!DriverCodeGoesOn(forced) && DriverLoaded()) {
      CloseCard();
      basePort = portAsked;
      irq = irqAsked;
      dmaChannel = dmaAsked;
    }
    return forced;
  }

  uint16_t ReadModule(uint16_t fileHandle, int32_t fileOffset, openmpt_module*& module) override {
    uint16_t code = Kit::ReadModule(fileHandle, fileOffset, module);
    if (sim::forcedModuleCode < 0) return code;
    code = static_cast<uint16_t>(sim::forcedModuleCode);
    if (!ModuleCodeGoesOn(code) && module) {
      openmpt_module_destroy(module);
      module = nullptr;
    }
    return code;
  }
};

SimDevice device;
SimKit kit(device);

}  // namespace

soundkit::Kit& soundkit::TheKit() { return kit; }

namespace sim {

bool WavWriter::Open(const std::string& path, const soundkit::CardFormat& format) {
  Finish();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  format_ = format;
  dataBytes_ = 0;
  uint8_t header[44] = {};
  std::fwrite(header, 1, sizeof header, file_);  // filled in by Finish
  return true;
}

void WavWriter::Write(const uint8_t* bytes, size_t count) {
  if (!file_) return;
  std::fwrite(bytes, 1, count, file_);
  dataBytes_ += count;
}

void WavWriter::Finish() {
  if (!file_) return;
  auto put32 = PutLe32;
  auto put16 = PutLe16;
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFull - 36));
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, format_.channels);
  put32(h + 24, format_.rate);
  put32(h + 28, format_.rate * format_.FrameBytes());
  put16(h + 32, static_cast<uint16_t>(format_.FrameBytes()));
  put16(h + 34, format_.bits);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_);
  std::fclose(file_);
  file_ = nullptr;
}

void SoundSetWavOutput(const char* path) { wavOutputPath = path ? path : ""; }

void SoundVirtualTimePassed(uint64_t microseconds) { device.TimePassed(microseconds); }

void SoundCloseOutput() {
  bool written = device.CloseOutput();
  if (!written && !wavOutputPath.empty()) {
    // No card was started: an empty file of the default format.
    WavWriter empty;
    if (empty.Open(wavOutputPath, soundkit::CardFormat{})) empty.Finish();
  }
}

}  // namespace sim
