// Presenting the PC's screen in the window: the VESA graphics through the
// DAC, or the text screen of mode 3 with its blinking cursor, drawn only when
// it changed since the last present, and then only the rows that changed.
// The pixels are written in the window's own format, so that nothing
// converts them again on the way: straight into the window's surface where
// SDL would draw in software anyway, else into a texture of that format.
#include <cstdio>
#include <cstring>

#include "backends/common/pc.h"
#include "backends/common/text_screen.h"
#include "backends/host/host_internal.h"
#include "backends/host/pointer_map.h"
#include "backends/host/present.h"
#include "backends/host/renderer_choice.h"
#include "backends/host/window_internal.h"

namespace host {

namespace {

// The text screen's 640 x 400 picture sits in the middle of the 640 x 480
// screen, black above and below, so that a mode switch changes neither the
// window's size nor the scale of its pixels.
constexpr int kTextTop = (kScreenHeight - textscreen::kPictureHeight) / 2;

// What the window shows now.
struct ShownScreen {
  ShownGraphics picture;
  bool graphics = false;
  textscreen::Screen text;
  bool cursor = false;
};
ShownScreen shown;

// The frame the text cursor's blink counts from: it begins anew, shown, when
// the clock rests, so that a rest neither hides the cursor nor ends a frame
// after it only to blink.
uint64_t blinkOrigin = 0;

bool CursorShownNow() { return textscreen::CursorPhase(pc::machine.frame - blinkOrigin); }

// The text screen drawn in the window's layout, the rows above and below
// black: copied to the window from here.
alignas(64) uint32_t textPixels[kScreenWidth * kScreenHeight];

// Where the screen's row `first` goes: `pixels` is the first of its pixels,
// `pitch` bytes from one line to the next, each screen pixel `scale` lines
// down and across.
struct Target {
  uint8_t* pixels;
  int pitch;
  int scale;
};

// The window's format as a layout this file writes, where it is one.
bool LayoutOf(Uint32 format, PixelLayout& layout) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a) != SDL_TRUE || bpp != 32) return false;
  auto shift = [](Uint32 mask, int& to) {
    for (int s = 0; s <= 24; s += 8)
      if (mask == 0xFFu << s) {
        to = s;
        return true;
      }
    return false;
  };
  return shift(r, layout.red) && shift(g, layout.green) && shift(b, layout.blue);
}

// One run of rows as the screen holds them now: through the palette in
// graphics, from textPixels in text mode (`palette` null).
void DrawRun(const RowRun& run, const uint32_t* palette, const Target& to) {
  for (int y = run.first; y < run.first + run.count; y++) {
    uint8_t* line = to.pixels + static_cast<long>(y - run.first) * to.scale * to.pitch;
    uint32_t* out = reinterpret_cast<uint32_t*>(line);
    if (palette) {
      ConvertRow(shown.picture.vram + y * kScreenWidth, palette, out, to.scale);
    } else {
      const uint32_t* source = textPixels + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; x++)
        for (int i = 0; i < to.scale; i++) *out++ = source[x];
    }
    for (int i = 1; i < to.scale; i++) std::memcpy(line + i * to.pitch, line, kScreenWidth * 4 * to.scale);
  }
}

void RenderTextScreen() {
  uint32_t black = PackPixel(0, 0, 0, theWindow.layout);
  for (int y = 0; y < kScreenHeight; y++)
    if (y < kTextTop || y >= kTextTop + textscreen::kPictureHeight)
      for (int x = 0; x < kScreenWidth; x++) textPixels[y * kScreenWidth + x] = black;
  const uint8_t* font = TextFont();
  if (!font) return;
  uint32_t palette[16];
  textscreen::ArgbPalette(palette);
  for (uint32_t& p : palette) p = FromArgb(p, theWindow.layout);
  textscreen::RenderOptions options;
  options.cursorShown = shown.cursor;
  textscreen::Render(shown.text, font, palette, options, textPixels + kTextTop * kScreenWidth, kScreenWidth);
}

// The frame's palette in the window's layout; null in text mode.
const uint32_t* FramePalette(bool graphics, uint32_t palette[256]) {
  if (!graphics) return nullptr;
  BuildPalette(shown.picture.dac, theWindow.layout, palette);
  return palette;
}

// Into the window's surface: black around the screen on a full redraw, and
// only the rows drawn sent to the display.
void PresentIntoSurface(const RowRun* runs, int count, bool graphics, bool full) {
  SDL_Surface* surface = SDL_GetWindowSurface(theWindow.window);
  if (!surface) return;
  Letterbox box = LetterboxFor(surface->w, surface->h);
  // A surface smaller than the screen (a display below 640 x 480) shows its
  // top left part.
  int left = box.left < 0 ? 0 : box.left, top = box.top < 0 ? 0 : box.top;
  bool fits = box.left >= 0 && box.top >= 0;
  // A surface of another format (the window moved to another screen) is
  // drawn anew, all of it.
  RowRun all{0, kScreenHeight};
  if (surface->format->format != theWindow.format) {
    if (!LayoutOf(surface->format->format, theWindow.layout)) return;
    theWindow.format = surface->format->format;
    if (!graphics) RenderTextScreen();
    runs = &all;
    count = 1;
    full = true;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  uint32_t colours[256];
  const uint32_t* palette = FramePalette(graphics, colours);
  uint8_t* origin = static_cast<uint8_t*>(surface->pixels) + static_cast<long>(top) * surface->pitch + left * 4;
  if (fits) {
    for (int i = 0; i < count; i++) {
      long down = static_cast<long>(runs[i].first) * box.scale * surface->pitch;
      DrawRun(runs[i], palette, Target{origin + down, surface->pitch, box.scale});
    }
  } else {
    static uint32_t clipped[kScreenWidth * kScreenHeight];
    for (int i = 0; i < count; i++)
      DrawRun(runs[i], palette,
              Target{reinterpret_cast<uint8_t*>(clipped + runs[i].first * kScreenWidth), kScreenWidth * 4, 1});
    int width = surface->w < kScreenWidth ? surface->w : kScreenWidth;
    for (int y = 0; y < kScreenHeight && y < surface->h; y++)
      std::memcpy(origin + static_cast<long>(y) * surface->pitch, clipped + y * kScreenWidth, width * 4);
  }
  SDL_Rect rects[kMaxRuns];
  for (int i = 0; i < count; i++)
    rects[i] = {left, top + runs[i].first * box.scale, kScreenWidth * box.scale, runs[i].count * box.scale};
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (full || !fits)
    SDL_UpdateWindowSurface(theWindow.window);
  else
    SDL_UpdateWindowSurfaceRects(theWindow.window, rects, count);
}

// Into the renderer's texture, each run's rows locked and written whole,
// then the texture shown at the largest whole scale between black bars.
void PresentThroughRenderer(const RowRun* runs, int count, bool graphics) {
  uint32_t colours[256];
  const uint32_t* palette = FramePalette(graphics, colours);
  for (int i = 0; i < count; i++) {
    SDL_Rect rect{0, runs[i].first, kScreenWidth, runs[i].count};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(theWindow.texture, &rect, &pixels, &pitch) != 0) return;
    DrawRun(runs[i], palette, Target{static_cast<uint8_t*>(pixels), pitch, 1});
    SDL_UnlockTexture(theWindow.texture);
  }
  SDL_SetRenderDrawColor(theWindow.renderer, 0, 0, 0, 255);
  SDL_RenderClear(theWindow.renderer);
  SDL_RenderCopy(theWindow.renderer, theWindow.texture, nullptr, nullptr);
  SDL_RenderPresent(theWindow.renderer);
}

}  // namespace

bool OpenPresent() {
  Uint32 windowFormat = SDL_GetWindowPixelFormat(theWindow.window);
  PixelLayout layout;
  bool known = LayoutOf(windowFormat, layout);
  const char* why = nullptr;
  bool software = PreferSoftwareRenderer(theWindow.window, why);
  // SDL's software renderer would draw into the window's surface; the
  // screen goes there itself, without the renderer's copy.
  if (software && known) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(theWindow.window);
    if (surface && LayoutOf(surface->format->format, layout)) {
      theWindow.intoSurface = true;
      theWindow.layout = layout;
      theWindow.format = surface->format->format;
      if (theWindow.verbose)
        std::fprintf(stderr, "quillmar: frames in %s for a %s window, drawn into its surface (%s)\n",
                     SDL_GetPixelFormatName(theWindow.format), SDL_GetPixelFormatName(windowFormat), why);
      return true;
    }
  }
  theWindow.renderer = CreateChosenRenderer(theWindow.window, software, why);
  if (!theWindow.renderer) return false;
  SDL_RendererInfo info;
  bool supported = false;
  if (known && SDL_GetRendererInfo(theWindow.renderer, &info) == 0)
    for (Uint32 i = 0; i < info.num_texture_formats; i++)
      supported = supported || info.texture_formats[i] == windowFormat;
  theWindow.format = supported ? windowFormat : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
  theWindow.layout = supported ? layout : kArgbLayout;
  theWindow.texture =
      SDL_CreateTexture(theWindow.renderer, theWindow.format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (!theWindow.texture) return false;
  SDL_SetTextureBlendMode(theWindow.texture, SDL_BLENDMODE_NONE);
  SDL_RenderSetLogicalSize(theWindow.renderer, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(theWindow.renderer, SDL_TRUE);
  if (theWindow.verbose && SDL_GetRendererInfo(theWindow.renderer, &info) == 0)
    std::fprintf(stderr, "quillmar: frames in %s for a %s window, drawn with renderer %s%s%s%s\n",
                 SDL_GetPixelFormatName(theWindow.format), SDL_GetPixelFormatName(windowFormat), info.name,
                 why ? " (" : "", why ? why : "", why ? ")" : "");
  return true;
}

void ClosePresent() {
  if (theWindow.texture) SDL_DestroyTexture(theWindow.texture);
  if (theWindow.renderer) SDL_DestroyRenderer(theWindow.renderer);
  theWindow.texture = nullptr;
  theWindow.renderer = nullptr;
  theWindow.intoSurface = false;
}

bool PresentIfChanged() {
  if (!theWindow.window) return false;
  UpdateWindowTitle();
  bool graphics = pc::machine.graphics;
  bool full = theWindow.needRedraw || graphics != shown.graphics;
  RowRun runs[kMaxRuns];
  int count = 0;
  bool changed = full;
  uint32_t changedPixels = 0;
  if (graphics) {
    bool paletteChanged = false;
    if (TimingOn() && std::memcmp(shown.picture.vram, pc::machine.vram, pc::kScreenBytes) != 0)
      for (uint32_t i = 0; i < pc::kScreenBytes; i++) changedPixels += shown.picture.vram[i] != pc::machine.vram[i];
    count = shown.picture.Take(pc::machine.vram, pc::machine.dac, full, runs, paletteChanged);
    // A palette change that no pixel shows still keeps the frame clock's
    // beat: a fade's last steps may change only such entries.
    changed = count > 0 || paletteChanged;
  } else {
    bool cursor = CursorShownNow();
    changed = changed || std::memcmp(&shown.text, &TextScreen(), sizeof shown.text) != 0;
    bool blinked = cursor != shown.cursor;
    if (changed || blinked) {
      std::memcpy(&shown.text, &TextScreen(), sizeof shown.text);
      shown.cursor = cursor;
      RenderTextScreen();
      runs[count++] = {0, kScreenHeight};
    }
  }
  if (count == 0) return changed;
  if (graphics != shown.graphics || theWindow.needRedraw) SDL_ShowCursor(graphics ? SDL_DISABLE : SDL_ENABLE);
  shown.graphics = graphics;
  theWindow.needRedraw = false;
  if (theWindow.intoSurface)
    PresentIntoSurface(runs, count, graphics, full);
  else
    PresentThroughRenderer(runs, count, graphics);
  TimingPresent(changedPixels);
  return changed;
}

bool TextCursorBlinks() { return theWindow.window != nullptr && !pc::machine.graphics; }

bool TextCursorShown() { return CursorShownNow(); }

void RestartCursorBlink() { blinkOrigin = pc::machine.frame; }

}  // namespace host
