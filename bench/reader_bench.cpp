// The reader's hot paths on the simulated PC: text drawing, the index load,
// the screen restores against a plain copy, a page turn, the start-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <vector>

#include "program/cache/screen_cache.h"
#include "program/cache/xms.h"
#include "program/content/article_index.h"
#include "program/content/line_record.h"
#include "program/graphics/text.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "backends/common/pc.h"
#include "pc/mouse_driver.h"
#include "pc/video_bios.h"
#include "program/reader/page.h"
#include "program/shell/program.h"
#include "bench_screen.h"

namespace {

using benchscreen::BenchFolder;
using benchscreen::CopyBuffers;
using benchscreen::FullLine;
using benchscreen::StartScreen;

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
  auto buffers = std::make_unique<CopyBuffers>();
  for (auto _ : state) {
    std::memcpy(buffers->to, buffers->from, pc::kScreenBytes);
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
