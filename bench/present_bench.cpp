// Presenting one frame on the host: the idle check (has video memory or the
// DAC changed?), palette indices through the DAC to pixels, and, with SDL's
// dummy video driver and software renderer, the texture upload and present
// (a texture in the window's format, as the host makes it where it has a
// renderer).
// The benchmark binary does not link SDL, so SDL is opened at run time; the
// upload benchmark is skipped when that fails. These time whole frames; what
// a page turn costs in the window, where only the rows it changes are drawn
// and sent, is measured there (tools/bench/host_costs.py pageturn), and
// `make bench` prints both.
#include <dlfcn.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "backends/common/pc.h"
#include "backends/host/present.h"

namespace {

void FillScreen() {
  pc::ResetDevices();
  uint32_t seed = 7;
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) {
    seed = seed * 1103515245u + 12345u;
    pc::machine.vram[i] = static_cast<uint8_t>(seed >> 16);
  }
  for (int i = 0; i < 768; i++) pc::machine.dac[i] = static_cast<uint8_t>(i % 64);
}

// The shared model's 24-bit rendering (what a screenshot uses).
void BM_RenderScreenRgb(benchmark::State& state) {
  FillScreen();
  std::vector<uint8_t> rgb(pc::kScreenBytes * 3);
  for (auto _ : state) {
    pc::RenderScreenRgb(rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * pc::kScreenBytes);
}
BENCHMARK(BM_RenderScreenRgb);

// The host's conversion into an ARGB8888 texture: a 256-entry palette, then
// one lookup per pixel.
void BM_ConvertScreenArgb(benchmark::State& state) {
  FillScreen();
  std::vector<uint32_t> pixels(pc::kScreenBytes);
  for (auto _ : state) {
    uint32_t palette[256];
    host::BuildPaletteArgb(pc::machine.dac, palette);
    host::ConvertScreenArgb(pc::machine.vram, palette, pixels.data(), 640 * 4);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * pc::kScreenBytes);
}
BENCHMARK(BM_ConvertScreenArgb);

// What every frame costs while nothing changes: comparing with the copy of
// the last presented frame.
void BM_UnchangedFrameCheck(benchmark::State& state) {
  FillScreen();
  std::vector<uint8_t> shownVram(pc::machine.vram, pc::machine.vram + pc::kScreenBytes);
  std::vector<uint8_t> shownDac(pc::machine.dac, pc::machine.dac + 768);
  for (auto _ : state) {
    bool changed = std::memcmp(shownVram.data(), pc::machine.vram, pc::kScreenBytes) != 0 ||
                   std::memcmp(shownDac.data(), pc::machine.dac, 768) != 0;
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_UnchangedFrameCheck);

template <class F>
F* Symbol(void* library, const char* name) {
  return reinterpret_cast<F*>(dlsym(library, name));
}

// Conversion, texture upload and present, as the host does for a changed
// frame, on SDL's dummy driver with the software renderer (no GPU).
void BM_PresentFrameSoftwareRenderer(benchmark::State& state) {
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!sdl) {
    state.SkipWithError("libSDL2 could not be opened");
    return;
  }
#define QM_SDL(name) auto* name##_ = Symbol<decltype(name)>(sdl, #name)
  QM_SDL(SDL_SetHint);
  QM_SDL(SDL_Init);
  QM_SDL(SDL_Quit);
  QM_SDL(SDL_CreateWindow);
  QM_SDL(SDL_DestroyWindow);
  QM_SDL(SDL_CreateRenderer);
  QM_SDL(SDL_DestroyRenderer);
  QM_SDL(SDL_CreateTexture);
  QM_SDL(SDL_GetWindowPixelFormat);
  QM_SDL(SDL_SetTextureBlendMode);
  QM_SDL(SDL_DestroyTexture);
  QM_SDL(SDL_LockTexture);
  QM_SDL(SDL_UnlockTexture);
  QM_SDL(SDL_RenderSetLogicalSize);
  QM_SDL(SDL_RenderSetIntegerScale);
  QM_SDL(SDL_RenderClear);
  QM_SDL(SDL_RenderCopy);
  QM_SDL(SDL_RenderPresent);
#undef QM_SDL
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetHint_(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init_(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("SDL video could not start");
    return;
  }
  int scale = static_cast<int>(state.range(0));
  SDL_Window* window = SDL_CreateWindow_("bench", 0, 0, 640 * scale, 480 * scale, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer_(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  // The dummy driver's window is XRGB8888, laid out as ARGB8888 but for the
  // byte it ignores.
  Uint32 format = window ? SDL_GetWindowPixelFormat_(window) : 0;
  SDL_Texture* texture = renderer && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)
                             ? SDL_CreateTexture_(renderer, format, SDL_TEXTUREACCESS_STREAMING, 640, 480)
                             : nullptr;
  if (texture) SDL_SetTextureBlendMode_(texture, SDL_BLENDMODE_NONE);
  if (!texture) {
    state.SkipWithError("no software renderer");
  } else {
    SDL_RenderSetLogicalSize_(renderer, 640, 480);
    SDL_RenderSetIntegerScale_(renderer, SDL_TRUE);
    FillScreen();
    for (auto _ : state) {
      uint32_t palette[256];
      host::BuildPaletteArgb(pc::machine.dac, palette);
      void* pixels = nullptr;
      int pitch = 0;
      SDL_LockTexture_(texture, nullptr, &pixels, &pitch);
      host::ConvertScreenArgb(pc::machine.vram, palette, pixels, pitch);
      SDL_UnlockTexture_(texture);
      SDL_RenderClear_(renderer);
      SDL_RenderCopy_(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent_(renderer);
    }
  }
  if (texture) SDL_DestroyTexture_(texture);
  if (renderer) SDL_DestroyRenderer_(renderer);
  if (window) SDL_DestroyWindow_(window);
  SDL_Quit_();
}
BENCHMARK(BM_PresentFrameSoftwareRenderer)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
