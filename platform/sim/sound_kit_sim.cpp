// The simulated PC's sound card: the kit mixes into the WAV file named by
// pc::SoundSetWavOutput, in virtual time. pc::SoundVirtualTimePassed(us)
// renders exactly that much sound (a fractional-frame remainder carries to
// the next stretch), so the file's length follows the clock to the frame.
// With no WAV file named, nothing is rendered. The card always responds
// unless pc::soundDeviceResponds is false.
#include <algorithm>
#include <cstdio>

#include "platform/common/sound_output.h"
#include "platform/sound_kit.h"

namespace {

class SimDevice final : public soundkit::Device, public soundkit::VirtualTimeOutput {
 public:
  ~SimDevice() override { soundkit::SetVirtualTimeOutput(nullptr); }

  bool Open(soundkit::Kit& kit, const soundkit::CardFormat& format, uint32_t mixingBufferBytes) override {
    kit_ = &kit;
    chunkFrames_ = std::max<uint32_t>(1, mixingBufferBytes / format.FrameBytes());
    buffer_.resize(static_cast<size_t>(chunkFrames_) * format.FrameBytes());
    running_ = true;
    soundkit::SetVirtualTimeOutput(this);
    const std::string& path = soundkit::WavOutputPath();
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

  void TimePassed(uint64_t microseconds) override {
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

  bool CloseOutput() override {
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
  soundkit::WavWriter wav_;
  std::string wavPath_;
  uint64_t remainder_ = 0;  // frames x 1000000 not yet rendered
};

SimDevice device;
soundkit::Kit kit(device);

}  // namespace

soundkit::Kit& soundkit::TheKit() { return kit; }
