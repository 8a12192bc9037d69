// The host's sound card: an SDL2 audio device opened at the card's rate,
// depth (AUDIO_U8 or AUDIO_S16LSB) and channels. The kit renders in the
// audio callback; every change of its state is made under
// SDL_LockAudioDevice. The device period is at most the mixing buffer and at
// most 1/80 s (soundkit::HostPeriodFrames), so a volume key is heard within
// two periods: 512 frames = 11.6 ms per period at 44.1 kHz, 23.2 ms at
// worst. The song is mixed eight periods at a time (kMixedAhead), the volume
// still applied period by period: the audio thread sleeps between periods
// and the mixer run after a sleep starts from cold caches, which costs more
// than the mixing itself, so it runs once in eight wake-ups (every 93 ms).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/common/sound_output.h"
#include "backends/host/host_internal.h"
#include "pc/sound_kit.h"

namespace {

void CloseAtExit();

constexpr uint32_t kMixedAhead = 8;

class SdlDevice final : public soundkit::Device {
 public:
  ~SdlDevice() override { Close(); }

  bool Open(soundkit::Kit& kit, const soundkit::CardFormat& format, uint32_t mixingBufferBytes) override {
    Close();
    failure_.clear();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Failed();
    kit_ = &kit;
    frameBytes_ = format.FrameBytes();
    format_ = format;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = static_cast<int>(format.rate);
    want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = format.channels;
    want.samples = static_cast<Uint16>(soundkit::HostPeriodFrames(format, mixingBufferBytes));
    want.callback = &SdlDevice::Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      Failed();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    // A way out that skips the program's exit steps (Xlib ends the process
    // with exit() when the display goes away or reports an error) would
    // free the song in the static destructors while the audio thread still
    // mixes it: the device is closed first, by a handler registered after
    // the kit was made, which therefore runs before it is destroyed.
    static bool closeAtExit = false;
    if (!closeAtExit) closeAtExit = std::atexit(CloseAtExit) == 0;
    return true;
  }

  void Close() override {
    if (device_ == 0) return;
    StopRecording();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // The console's bell: a quarter of a second of an 880 Hz square wave,
  // mixed over the music.
  bool Beep() {
    if (device_ == 0) return false;
    beepFrames_ = format_.rate / 4;
    return true;
  }

  bool IsOpen() const { return device_ != 0; }
  const std::string& Failure() const { return failure_; }
  bool Recording() const { return record_ != nullptr; }
  bool RecordingFailed() const { return recordFailed_; }

  // The WAV header now, its two sizes when the recording stops.
  bool StartRecording(FILE* file) {
    if (device_ == 0 || record_) return false;
    uint8_t header[44];
    WavHeader(header, 0);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return false;
    SDL_LockAudioDevice(device_);
    record_ = file;
    recordedBytes_ = 0;
    recordFailed_ = false;
    SDL_UnlockAudioDevice(device_);
    return true;
  }

  bool StopRecording() {
    if (!record_) return false;
    if (device_ != 0) SDL_LockAudioDevice(device_);
    FILE* file = record_;
    record_ = nullptr;
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
    uint8_t header[44];
    WavHeader(header, recordedBytes_);
    bool ok = !recordFailed_ && std::fseek(file, 0, SEEK_SET) == 0 &&
              std::fwrite(header, 1, sizeof header, file) == sizeof header;
    return std::fclose(file) == 0 && ok;
  }

  uint32_t StretchesMixedAhead() const override { return kMixedAhead; }

  void Lock() override {
    if (device_ != 0) SDL_LockAudioDevice(device_);
  }
  void Unlock() override {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
  }

 private:
  // Why the card could not be opened, on standard error and for the title.
  bool Failed() {
    failure_ = std::string("no sound device: ") + SDL_GetError();
    std::fprintf(stderr, "%s\n", failure_.c_str());
    return false;
  }

  static void SDLCALL Callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlDevice*>(user);
    uint32_t frames = static_cast<uint32_t>(length) / self->frameBytes_;
    self->kit_->Render(stream, frames);
    if (self->record_ && !self->recordFailed_) {
      size_t bytes = static_cast<size_t>(frames) * self->frameBytes_;
      if (std::fwrite(stream, 1, bytes, self->record_) == bytes) {
        self->recordedBytes_ += static_cast<uint32_t>(bytes);
      } else {
        self->recordFailed_ = true;
      }
    }
    if (self->beepFrames_ > 0) self->MixBeep(stream, frames);
  }

  void WavHeader(uint8_t* h, uint32_t dataBytes) const {
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; i++) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, uint32_t v) {
      h[at] = static_cast<uint8_t>(v);
      h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, format_.channels);
    put32(24, format_.rate);
    put32(28, format_.rate * frameBytes_);
    put16(32, frameBytes_);
    put16(34, format_.bits);
    std::memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
  }

  void MixBeep(Uint8* stream, uint32_t frames) {
    uint32_t left = beepFrames_;
    uint32_t count = std::min(left, frames);
    uint32_t halfPeriod = std::max(1u, format_.rate / (2 * 880));
    for (uint32_t f = 0; f < count; f++, beepPhase_++) {
      int sign = (beepPhase_ / halfPeriod) % 2 ? -1 : 1;
      for (uint32_t c = 0; c < format_.channels; c++) {
        if (format_.bits == 8) {
          Uint8& s = stream[f * format_.channels + c];
          s = static_cast<Uint8>(std::clamp(static_cast<int>(s) + sign * 24, 0, 255));
        } else {
          Sint16* samples = reinterpret_cast<Sint16*>(stream);
          Sint16& s = samples[f * format_.channels + c];
          s = static_cast<Sint16>(std::clamp(static_cast<int>(s) + sign * 3000, -32768, 32767));
        }
      }
    }
    beepFrames_ = left - count;
  }

  soundkit::Kit* kit_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  uint32_t frameBytes_ = 4;
  soundkit::CardFormat format_{};
  std::atomic<uint32_t> beepFrames_{0};
  // The recording: written by the audio thread, started and stopped under
  // the device's lock.
  FILE* record_ = nullptr;
  uint32_t recordedBytes_ = 0;
  std::atomic<bool> recordFailed_{false};
  uint32_t beepPhase_ = 0;
  std::string failure_;
};

SdlDevice device;
soundkit::Kit kit(device);

void CloseAtExit() { device.Close(); }

}  // namespace

soundkit::Kit& soundkit::TheKit() { return kit; }

bool host::SoundBeep() { return device.Beep(); }
bool host::SoundCardOpen() { return device.IsOpen(); }
std::string host::SoundCardFailure() { return device.Failure(); }
bool host::SoundStartRecording(FILE* file) { return device.StartRecording(file); }
bool host::SoundRecording() { return device.Recording(); }
bool host::SoundRecordingFailed() { return device.RecordingFailed(); }
bool host::SoundStopRecording() { return device.StopRecording(); }
