// The sound kit's mixer: how many times faster than real time each sample
// song renders at each card's format (in host-sized periods, as the audio
// callback does), and the delay from a volume key to the changed sound that
// follows from each card's device period. The song loader: how long each
// sample song takes to load and the most its load holds of the 64 MB it may.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.h>

#include "backends/common/load_budget.h"
#include "backends/common/module_load.h"
#include "backends/common/sound_driver_file.h"
#include "backends/common/sound_output.h"
#include "pc/dos.h"
#include "pc/sound_kit.h"

#include "backends/common/pc.h"

// The platform library calls the simulated PC's clock; naming it here links
// the clock in even when nothing else in this binary uses the simulated PC.
extern void (*const soundBenchClock)();
void (*const soundBenchClock)() = &pc::PcFrameBoundary;

namespace {

// A device that takes nothing by itself: the benchmark pulls the sound.
class PulledDevice final : public soundkit::Device {
 public:
  bool Open(soundkit::Kit&, const soundkit::CardFormat&, uint32_t) override { return true; }
  void Close() override {}
};

const char* const kCards[] = {"SB1X.DAT", "SB2X.DAT", "SBPRO.DAT", "SB16.DAT", "GUS.DAT", "PAS.DAT"};

// The six driver files in a scratch directory, named by absolute path.
const std::string& DriverDirectory() {
  static std::string dir = [] {
    char pattern[] = "/tmp/quillmar-bench-XXXXXX";
    std::string d = mkdtemp(pattern);
    for (const DriverFileImage& image : BuildSoundDriverFiles()) {
      std::ofstream out(d + "/" + image.fileName, std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    }
    std::atexit([] { std::filesystem::remove_all(dir); });
    return d;
  }();
  return dir;
}

bool StartCard(soundkit::Kit& kit, const char* card) {
  std::string path = DriverDirectory() + "/" + card;
  uint16_t port = 0xFFFF;
  uint8_t irq = 255, dma = 255;
  return kit.LoadDriver(path.c_str(), 0, 45, 4096, port, irq, dma) == 0;
}

std::string SongPath(int song) {
  for (const char* ext : {"mod", "xm", "s3m", "it"}) {
    std::string p = std::string(QM_SOURCE_DIR) + "/issue/music/song" + std::to_string(song) + "." + ext;
    if (std::filesystem::exists(p)) return p;
  }
  return "";
}

void RenderSong(benchmark::State& state) {
  const int song = static_cast<int>(state.range(0));
  const char* card = kCards[state.range(1)];
  std::string path = SongPath(song);
  if (path.empty()) {
    state.SkipWithError("song not committed yet");
    return;
  }
  PulledDevice device;
  soundkit::Kit kit(device);
  if (!StartCard(kit, card)) {
    state.SkipWithError("card did not start");
    return;
  }
  uint16_t handle = 0;
  if (DosOpen(path.c_str(), kDosRead, handle) != 0) {
    state.SkipWithError("song cannot be opened");
    return;
  }
  ModuleHeader header;
  uint16_t flag = 0;
  uint16_t code = kit.LoadModule(handle, 0, flag, header);
  DosClose(handle);
  if (code != 0) {
    state.SkipWithError("song does not load");
    return;
  }
  kit.StartMixer(32, 0);
  kit.StartPlaying();
  kit.SetVolume(64);
  const soundkit::CardFormat format = kit.Format();
  const uint32_t period = soundkit::HostPeriodFrames(format, kit.MixingBufferBytes());
  std::vector<uint8_t> buffer(static_cast<size_t>(period) * format.FrameBytes());
  uint64_t frames = 0;
  for (auto _ : state) {
    // One second of sound, period by period.
    for (uint32_t done = 0; done < format.rate; done += period) {
      kit.Render(buffer.data(), period);
      benchmark::DoNotOptimize(buffer.data());
    }
    frames += format.rate;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / format.rate, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(card) + " " + std::to_string(format.rate) + " Hz " + std::to_string(format.bits) +
                 "-bit " + (format.channels == 2 ? "stereo" : "mono") + " " +
                 std::filesystem::path(path).filename().string());
  kit.FreeModule();
  kit.FreeDriver();
}
BENCHMARK(RenderSong)->ArgsProduct({{1, 2, 3}, {0, 3}})->ArgNames({"song", "card"})->Unit(benchmark::kMillisecond);

void LoadSong(benchmark::State& state) {
  const std::string path = SongPath(static_cast<int>(state.range(0)));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    state.SkipWithError("song not committed yet");
    return;
  }
  size_t peak = 0;
  for (auto _ : state) {
    soundkit::LoadBudget budget(soundkit::kMaxModuleLoadBytes);
    openmpt_module* module = nullptr;
    if (soundkit::LoadModuleWithinBudget(bytes.data(), bytes.size(), module) != 0) {
      state.SkipWithError("song does not load");
      return;
    }
    peak = budget.Peak();
    openmpt_module_destroy(module);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024 * 1024);
  state.SetLabel(std::filesystem::path(path).filename().string() + ", " + std::to_string(bytes.size() / 1024) + " KB");
}
BENCHMARK(LoadSong)->DenseRange(1, 3)->ArgName("song")->Unit(benchmark::kMillisecond);

// The volume key's delay on the host: a change reaches the kit at once and
// is heard from the next period the callback renders; at worst the period
// being played and the one queued before it come first.
void VolumeKeyDelay(benchmark::State& state) {
  const char* card = kCards[state.range(0)];
  PulledDevice device;
  soundkit::Kit kit(device);
  if (!StartCard(kit, card)) {
    state.SkipWithError("card did not start");
    return;
  }
  const soundkit::CardFormat format = kit.Format();
  uint32_t period = 0;
  for (auto _ : state) {
    period = soundkit::HostPeriodFrames(format, kit.MixingBufferBytes());
    benchmark::DoNotOptimize(period);
  }
  const double periodMs = 1000.0 * period / format.rate;
  state.counters["period_frames"] = period;
  state.counters["period_ms"] = periodMs;
  state.counters["worst_delay_ms"] = 2 * periodMs;
  state.counters["buffer_4096_ms"] = 1000.0 * (kit.MixingBufferBytes() / format.FrameBytes()) / format.rate;
  state.SetLabel(card);
  kit.FreeDriver();
}
BENCHMARK(VolumeKeyDelay)->DenseRange(0, 5)->ArgName("card");

}  // namespace
