// The reader's hot paths on the simulated PC: text drawing, the index load,
// the screen restores against a plain copy, a page turn, the start-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "cache/screen_cache.h"
#include "cache/xms.h"
#include "content/article_index.h"
#include "content/line_record.h"
#include "graphics/text.h"
#include "graphics/video_surface.h"
#include "input/pointer.h"
#include "platform/common/pc.h"
#include "platform/mouse_driver.h"
#include "platform/video_bios.h"
#include "reader/page.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

// A folder with a 66-entry index and 18 full lines for article 1.
struct BenchFolder {
  fs::path path;
  fs::path previous;
  BenchFolder() {
    char pattern[] = "/tmp/quillmar-bench-XXXXXX";
    path = mkdtemp(pattern);
    previous = fs::current_path();
    fs::current_path(path);
    std::vector<uint8_t> index;
    for (int n = 1; n <= kArticleCount; n++) {
      for (const char* label : {"Title: A title of some thirty characters", "Author: Someone/Group"}) {
        CountedString s = MakeString(label);
        ScrambleString(s);
        index.push_back(s.length);
        index.insert(index.end(), s.chars, s.chars + s.length);
        index.push_back(13);
        index.push_back(10);
      }
      for (const char* number : {"0", "17"}) {
        index.insert(index.end(), number, number + std::strlen(number));
        index.push_back(13);
        index.push_back(10);
      }
    }
    std::ofstream(path / "quillmar.dt0", std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    std::ofstream lines(path / "quillmar.dt2", std::ios::binary);
    for (int i = 0; i < 18; i++) {
      CountedString s{};
      for (int k = 0; k < 80; k++) AppendChar(s, static_cast<uint8_t>('A' + (k * 7 + i) % 58));
      ScrambleString(s);
      lines.write(reinterpret_cast<const char*>(s.chars), 80);
    }
  }
  ~BenchFolder() {
    fs::current_path(previous);
    fs::remove_all(path);
  }
};

// Graphics up, the cache filled from a patterned screen, the pointer shown.
void StartScreen() {
  pc::ResetDevices();
  ResetProgramState();
  XmsInitialise();
  SetupVideo();
  AllocateScreenCache();
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) pc::machine.vram[i] = static_cast<uint8_t>(1 + i % 127);
  for (uint8_t bank = 0; bank < 4; bank++) {
    SetWindow(bank);
    CacheBank(bank);
    if (bank == 3) CacheBottomStrip();
  }
  SetWindow(0);
  PreparePointerBitmap();
  Pointer.x = 640;
  Pointer.y = 480;
  SeedPointerSaveUnder();
  MouseReset();
  InitMouse();
  ConfinePointer(0, 96, 2560, 383);
}

CountedString FullLine() {
  CountedString s{};
  const char text[] = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS! ";
  for (int i = 0; i < 80; i++) AppendChar(s, static_cast<uint8_t>(text[i]));
  return s;
}

void BM_DrawTextLine(benchmark::State& state) {
  StartScreen();
  currentFont = static_cast<uint8_t>(state.range(0));
  CountedString line = FullLine();
  for (auto _ : state) {
    DrawText(0, 10, 130, line, 0);
    benchmark::ClobberMemory();
  }
  state.SetLabel("80 characters, font " + std::to_string(state.range(0)));
}
BENCHMARK(BM_DrawTextLine)->DenseRange(1, 7);

void BM_LoadArticleIndex(benchmark::State& state) {
  BenchFolder folder;
  for (auto _ : state) LoadArticleIndex();
}
BENCHMARK(BM_LoadArticleIndex);

void BM_RestoreScreenAndStrip(benchmark::State& state) {
  StartScreen();
  for (auto _ : state) {
    RestoreScreen();
    RestoreBottomStrip();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RestoreScreenAndStrip);

// The reference: one plain copy of the visible screen.
void BM_PlainScreenCopy(benchmark::State& state) {
  std::vector<uint8_t> from(pc::kScreenBytes, 7), to(pc::kScreenBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), pc::kScreenBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainScreenCopy);

// One page turn of an article: the background back, 18 full lines, the bar.
void BM_PageTurn(benchmark::State& state) {
  BenchFolder folder;
  StartScreen();
  LoadArticleIndex();
  CountedString file = MakeString("quillmar.dt2");
  for (auto _ : state) {
    RestoreScreen();
    RenderPage(1, 0, 17, 17, 7, true, file);
  }
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMicrosecond);

// Everything the program does before its first prompt.
void BM_StartUpToFirstPrompt(benchmark::State& state) {
  BenchFolder folder;
  for (auto _ : state) {
    pc::ResetDevices();
    ResetProgramState();
    XmsInitialise();
    MouseReset();
    XmsPresent();
    PreparePointerBitmap();
    LoadArticleIndex();
  }
}
BENCHMARK(BM_StartUpToFirstPrompt)->Unit(benchmark::kMicrosecond);

}  // namespace
