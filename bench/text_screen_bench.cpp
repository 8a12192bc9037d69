// Drawing the whole 80 x 25 text screen into its picture: every cell full
// (the worst case, as after a screen of box drawing), in 8- and 9-pixel cells.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "program/graphics/fonts/fonts.h"
#include "backends/common/text_screen.h"

namespace {

void BM_RenderTextScreen(benchmark::State& state) {
  textscreen::Screen screen;
  for (int r = 0; r < textscreen::kRows; r++)
    for (int c = 0; c < textscreen::kColumns; c++)
      screen.cells[r][c] =
          textscreen::Cell{static_cast<uint8_t>(32 + (r * 80 + c) % 224), static_cast<uint8_t>(1 + c % 15)};
  textscreen::RenderOptions options;
  options.cellWidth = static_cast<int>(state.range(0));
  int width = textscreen::PictureWidth(options);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * textscreen::kPictureHeight);
  uint32_t palette[16];
  textscreen::ArgbPalette(palette);
  for (auto _ : state) {
    textscreen::Render(screen, FontData[6], palette, options, pixels.data(), width);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderTextScreen)->Arg(8)->Arg(9)->Unit(benchmark::kMicrosecond);

}  // namespace
