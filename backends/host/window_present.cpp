// Presenting the PC's screen in the window: the VESA graphics through the
// DAC, or the text screen of mode 3 with its blinking cursor, drawn only when
// it changed since the last present.
#include <cstring>

#include "backends/common/pc.h"
#include "backends/common/text_screen.h"
#include "backends/host/host_internal.h"
#include "backends/host/present.h"
#include "backends/host/window_internal.h"

namespace host {

namespace {

// The text screen's 640 x 400 picture sits in the middle of the 640 x 480
// screen, black above and below, so that a mode switch changes neither the
// window's size nor the scale of its pixels.
constexpr int kTextTop = (kScreenHeight - textscreen::kPictureHeight) / 2;

// What the window shows now.
struct ShownScreen {
  uint8_t vram[pc::kScreenBytes];
  uint8_t dac[768];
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

void DrawTextScreen(const textscreen::Screen& text, bool cursor, void* pixels, int pitch) {
  uint8_t* bytes = static_cast<uint8_t*>(pixels);
  for (int y = 0; y < kScreenHeight; y++)
    if (y < kTextTop || y >= kTextTop + textscreen::kPictureHeight)
      std::memset(bytes + static_cast<long>(y) * pitch, 0, kScreenWidth * 4);
  const uint8_t* font = TextFont();
  if (!font) return;
  uint32_t palette[16];
  textscreen::ArgbPalette(palette);
  textscreen::RenderOptions options;
  options.cursorShown = cursor;
  textscreen::Render(text, font, palette, options,
                     reinterpret_cast<uint32_t*>(bytes + static_cast<long>(kTextTop) * pitch), pitch / 4);
}

}  // namespace

bool PresentIfChanged() {
  if (!theWindow.window) return false;
  UpdateWindowTitle();
  bool graphics = pc::machine.graphics;
  bool changed = theWindow.needRedraw || graphics != shown.graphics;
  bool blinked = false;
  uint32_t changedPixels = 0;
  if (graphics) {
    changed = changed || std::memcmp(shown.vram, pc::machine.vram, sizeof shown.vram) != 0 ||
              std::memcmp(shown.dac, pc::machine.dac, sizeof shown.dac) != 0;
    if (changed && TimingOn())
      for (uint32_t i = 0; i < pc::kScreenBytes; i++) changedPixels += shown.vram[i] != pc::machine.vram[i];
  } else {
    bool cursor = CursorShownNow();
    changed = changed || std::memcmp(&shown.text, &TextScreen(), sizeof shown.text) != 0;
    blinked = cursor != shown.cursor;
    shown.cursor = cursor;
  }
  if (!changed && !blinked) return false;
  if (graphics != shown.graphics || theWindow.needRedraw) SDL_ShowCursor(graphics ? SDL_DISABLE : SDL_ENABLE);
  shown.graphics = graphics;
  theWindow.needRedraw = false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(theWindow.texture, nullptr, &pixels, &pitch) != 0) return changed;
  if (graphics) {
    std::memcpy(shown.vram, pc::machine.vram, sizeof shown.vram);
    std::memcpy(shown.dac, pc::machine.dac, sizeof shown.dac);
    uint32_t palette[256];
    BuildPaletteArgb(shown.dac, palette);
    ConvertScreenArgb(shown.vram, palette, pixels, pitch);
  } else {
    std::memcpy(&shown.text, &TextScreen(), sizeof shown.text);
    DrawTextScreen(shown.text, shown.cursor, pixels, pitch);
  }
  SDL_UnlockTexture(theWindow.texture);
  SDL_SetRenderDrawColor(theWindow.renderer, 0, 0, 0, 255);
  SDL_RenderClear(theWindow.renderer);
  SDL_RenderCopy(theWindow.renderer, theWindow.texture, nullptr, nullptr);
  SDL_RenderPresent(theWindow.renderer);
  TimingPresent(changedPixels);
  return changed;
}

bool TextCursorBlinks() { return theWindow.window != nullptr && !pc::machine.graphics; }

bool TextCursorShown() { return CursorShownNow(); }

void RestartCursorBlink() { blinkOrigin = pc::machine.frame; }

}  // namespace host
