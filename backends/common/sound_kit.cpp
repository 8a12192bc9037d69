// The sound kit's common part: driver files, the module loader (libopenmpt)
// and the mixer, for the host and the simulated PC alike.
//
// Driver loading (SoundKitLoadDriver):
// - The driver file is read through DOS from the file offset to its end.
//   Missing or unreadable: 11. Larger than 4096 bytes: 9. A wrong
//   identification string: 10. A damaged file: 11.
// - Port FFFFh, IRQ 255 and DMA channel 255 mean "detect": the card's
//   detected value is used. A port the card cannot use answers 1 and an IRQ
//   it cannot use answers 2 (the card is looked for there and not found); a
//   DMA channel it cannot use answers 4. The values in use are written back
//   when the card starts.
// - The first setting is the highest mixing rate in kHz: the kit mixes at
//   min(card's rate, setting x 1000) (0: the card's rate). The second is the
//   mixing buffer's size in bytes (0: 4096): the most the mixer renders in
//   one go, and on the host the most one device period holds.
// - No device opens: 6.
//
// Module loading (SoundKitLoadModule):
// - The whole file is read through the DOS handle from the offset. Larger
//   than 4 MB: 4. Before it is loaded its header is weighed
//   (module_cost.h): more than 32 channels claimed: 1; more patterns than
//   the kit's memory holds: 4. Not a module libopenmpt reads (in any of its
//   formats): 3. While it loads, more memory than the kit has for a song
//   (module_load.h): 4. Read but it cannot be loaded, or it has more than 32
//   channels: 1. A read failure: 1.
// - Header bytes 82 to 113 are 0 to N-1 for the song's N channels, FFh after.
//
// Mixing: libopenmpt renders floats at the card's rate, mono for mono cards,
// with its 4-tap cubic interpolation (its 8-tap default costs half as much
// again, which the host's short device periods need for their wake-ups);
// the volume (0 to 64, 64 full) scales them, and they are quantised to the
// card's depth (8-bit unsigned or 16-bit signed). A song plays from its start
// and repeats forever. Where the device asks for it, the floats of a few
// stretches are mixed in a row and kept (Device::StretchesMixedAhead); the
// volume is applied as each is rendered.
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backends/common/module_cost.h"
#include "backends/common/module_load.h"
#include "pc/byte_order.h"
#include "backends/common/pc.h"
#include "backends/common/sound_files.h"
#include "backends/common/sound_output.h"
#include "pc/dos.h"

namespace soundkit {

namespace {

constexpr int32_t kInterpolationTaps = 4;

}  // namespace

Kit::~Kit() {
  if (module_) openmpt_module_destroy(module_);
}

uint16_t Kit::StartDriver(const std::string& name, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                          uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel) {
  DriverChoice choice;
  uint16_t code = ReadDriverFile(name.c_str(), fileOffset, basePort, irq, dmaChannel, choice);
  if (code != 0) return code;
  if (!OpenCard(choice.info, firstSetting, secondSetting)) return 6;
  basePort = choice.port;
  irq = choice.irq;
  dmaChannel = choice.dmaChannel;
  return 0;
}

bool Kit::OpenCard(const SoundCardInfo& info, uint16_t firstSetting, uint16_t secondSetting) {
  CardFormat format{info.sampleRate, info.bits, info.channels};
  if (firstSetting != 0) format.rate = std::min<uint32_t>(format.rate, firstSetting * 1000u);
  uint32_t bufferBytes = secondSetting != 0 ? secondSetting : kDefaultMixingBufferBytes;
  bufferBytes = std::max(bufferBytes, format.FrameBytes());
  {
    Guard guard(device_);
    card_ = info;
    format_ = format;
    mixingBufferBytes_ = bufferBytes;
    stretchesAhead_ = std::max<uint32_t>(1, device_.StretchesMixedAhead());
    scratch_.assign(static_cast<size_t>(bufferBytes / format.FrameBytes()) * format.channels * stretchesAhead_, 0.0f);
    DropMixed();
    mixing_ = playing_ = false;
  }
  driverLoaded_ = device_.Open(*this, format, bufferBytes);
  return driverLoaded_;
}

uint16_t Kit::LoadDriver(const char* driverFile, int32_t fileOffset, uint16_t firstSetting, uint16_t secondSetting,
                         uint16_t& basePort, uint8_t& irq, uint8_t& dmaChannel) {
  const std::string name = driverFile;
  const uint16_t portAsked = basePort;
  const uint8_t irqAsked = irq, dmaAsked = dmaChannel;
  CloseCard();
  uint16_t code = StartDriver(name, fileOffset, firstSetting, secondSetting, basePort, irq, dmaChannel);
  pc::Trace("SoundKitLoadDriver %s %d %u %u %04X %u %u -> %u", name.c_str(), fileOffset, firstSetting, secondSetting,
            portAsked, irqAsked, dmaAsked, code);
  return code;
}

void Kit::FreeDriver() {
  pc::Trace("SoundKitFreeDriver");
  CloseCard();
}

void Kit::CloseCard() {
  if (!driverLoaded_) return;
  {
    Guard guard(device_);
    mixing_ = playing_ = false;
  }
  device_.Close();
  driverLoaded_ = false;
}

bool Kit::HasExpandedMemory() {
  pc::Trace("SoundKitHasExpandedMemory -> 0");
  return false;
}

uint16_t Kit::ReadModule(uint16_t fileHandle, int32_t fileOffset, openmpt_module*& module) {
  module = nullptr;
  std::vector<uint8_t> bytes;
  if (uint16_t refused = ReadModuleFile(fileHandle, fileOffset, bytes)) return refused;
  return LoadModuleWithinBudget(bytes.data(), bytes.size(), module);
}

uint16_t Kit::LoadModule(uint16_t fileHandle, int32_t fileOffset, uint16_t& expandedMemoryFlag, ModuleHeader& header) {
  (void)expandedMemoryFlag;  // no expanded memory: the song is always in conventional memory
  openmpt_module* module = nullptr;
  uint16_t code = ReadModule(fileHandle, fileOffset, module);
  std::memset(header.bytes, 0, sizeof header.bytes);
  int32_t channels = module ? openmpt_module_get_num_channels(module) : 0;
  for (int i = 0; i < static_cast<int>(kMaxModuleChannels); i++)
    header.bytes[82 + i] = i < channels ? static_cast<uint8_t>(i) : 0xFF;

  openmpt_module* old = nullptr;
  if (module || ModuleCodeGoesOn(code)) {
    Guard guard(device_);
    old = module_;
    module_ = module;
    playing_ = false;
    DropMixed();
  }
  if (old) openmpt_module_destroy(old);
  pc::Trace("SoundKitLoadModule %u %d -> %u", fileHandle, fileOffset, code);
  return code;
}

void Kit::FreeModule() {
  pc::Trace("SoundKitFreeModule");
  openmpt_module* old = nullptr;
  {
    Guard guard(device_);
    old = module_;
    module_ = nullptr;
    playing_ = false;
    DropMixed();
  }
  if (old) openmpt_module_destroy(old);
}

uint16_t Kit::StartMixer(uint8_t channels, uint8_t reserved) {
  pc::Trace("SoundKitStartMixer %u %u -> 0", channels, reserved);
  Guard guard(device_);
  mixing_ = true;
  return 0;
}

void Kit::StopMixer() {
  pc::Trace("SoundKitStopMixer");
  Guard guard(device_);
  mixing_ = false;
}

void Kit::StartPlaying() {
  pc::Trace("SoundKitStartPlaying");
  Guard guard(device_);
  if (!module_) return;
  openmpt_module_set_repeat_count(module_, -1);
  openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, kInterpolationTaps);
  openmpt_module_set_position_order_row(module_, 0, 0);
  DropMixed();
  playing_ = true;
}

void Kit::StopPlaying() {
  pc::Trace("SoundKitStopPlaying");
  Guard guard(device_);
  playing_ = false;
}

uint16_t Kit::SetVolume(uint8_t volume) {
  pc::Trace("SoundKitSetVolume %u", volume);
  Guard guard(device_);
  volume_ = std::min<uint8_t>(volume, 64);
  return 0;
}

// Once all that was mixed before has been taken, mixes stretchesAhead_
// stretches of stretchFrames each (at most the mixing buffer, so they fit)
// into scratch_; answers how many frames of the next stretch are there.
// Frames the song did not give are silence.
uint32_t Kit::MixAhead(uint32_t stretchFrames) {
  const uint32_t channels = format_.channels;
  if (takenFrames_ == mixedFrames_) {
    DropMixed();
    for (uint32_t k = 0; k < stretchesAhead_; k++) {
      float* to = scratch_.data() + static_cast<size_t>(mixedFrames_) * channels;
      size_t got = channels == 2
                       ? openmpt_module_read_interleaved_float_stereo(module_, static_cast<int32_t>(format_.rate),
                                                                      stretchFrames, to)
                       : openmpt_module_read_float_mono(module_, static_cast<int32_t>(format_.rate), stretchFrames, to);
      std::fill(to + got * channels, to + static_cast<size_t>(stretchFrames) * channels, 0.0f);
      mixedFrames_ += stretchFrames;
    }
  }
  return std::min(stretchFrames, mixedFrames_ - takenFrames_);
}

void Kit::Render(uint8_t* out, uint32_t frames) {
  const uint32_t channels = format_.channels;
  const uint32_t chunkFrames = static_cast<uint32_t>(scratch_.size() / channels / stretchesAhead_);
  const float gain = static_cast<float>(volume_) / 64.0f;
  const bool sounding = module_ && mixing_ && playing_ && chunkFrames > 0;
  while (frames > 0) {
    uint32_t n = frames;
    const float* mixed = nullptr;
    if (sounding) {
      n = MixAhead(std::min(frames, chunkFrames));
      mixed = scratch_.data() + static_cast<size_t>(takenFrames_) * channels;
      takenFrames_ += n;
    }
    const size_t samples = static_cast<size_t>(n) * channels;
    if (format_.bits == 16) {
      for (size_t i = 0; i < samples; i++) {
        int32_t v = 0;
        if (mixed) {
          float x = std::clamp(mixed[i] * gain, -1.0f, 1.0f);
          v = static_cast<int32_t>(std::lrint(x * 32767.0f));
        }
        PutLe16(out + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(v)));
      }
      out += samples * 2;
    } else {
      for (size_t i = 0; i < samples; i++) {
        int32_t v = 0;
        if (mixed) {
          float x = std::clamp(mixed[i] * gain, -1.0f, 1.0f);
          v = static_cast<int32_t>(std::lrint(x * 127.0f));
        }
        out[i] = static_cast<uint8_t>(128 + v);
      }
      out += samples;
    }
    frames -= n;
  }
}

}  // namespace soundkit
