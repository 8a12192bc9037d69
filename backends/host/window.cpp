// The SDL2 window that shows the PC's screen, the VESA graphics or the text
// screen of mode 3, and the mouse and keyboard that come through it. The
// window opens once and keeps its size and place across mode switches.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "backends/common/held_buttons.h"
#include "backends/common/pc.h"
#include "backends/common/pc_keys.h"
#include "backends/common/pointer_actions.h"
#include "backends/host/text_codec.h"
#include "backends/host/host_internal.h"
#include "backends/host/pointer_map.h"
#include "backends/host/present.h"
#include "backends/host/renderer_choice.h"

namespace host {

// Moves the host pointer over the driver's position in the window.
void WarpToDriverPosition();

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool needRedraw = true;
bool displayFailed = false;
bool closedByUser = false;
bool verbose = false;
int eventFd = -1;  // the X connection, when the window's events come through one
int fixedScale = 0;
uint8_t shownVram[pc::kScreenBytes];
uint8_t shownDac[768];
bool shownGraphics = false;
textscreen::Screen shownText;
bool shownCursor = false;

// The text screen's 640 x 400 picture sits in the middle of the 640 x 480
// screen, black above and below, so that a mode switch changes neither the
// window's size nor the scale of its pixels.
constexpr int kTextTop = (kScreenHeight - textscreen::kPictureHeight) / 2;

constexpr const char* kProgramTitle = "Quillmar";

int InitialScale() {
  if (fixedScale > 0) return fixedScale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int scale = 1;
  while (640 * (scale + 1) <= usable.w * 9 / 10 && 480 * (scale + 1) <= usable.h * 9 / 10) scale++;
  return scale;
}

Letterbox CurrentLetterbox() {
  int w = kScreenWidth, h = kScreenHeight;
  SDL_GetWindowSize(window, &w, &h);
  return LetterboxFor(w, h);
}

void MoveDriverTo(int windowX, int windowY) {
  DriverPosition p = WindowToDriver(windowX, windowY, CurrentLetterbox());
  pc::MouseMoveTo(p.x, p.y);
}

// A change of the window's size or place (fullscreen and back, above all)
// moves the picture under the system pointer, and a window manager may take
// several steps to make it. Until it has settled the system pointer is
// neither followed nor confined; then it is put back under the program's
// pointer, so that the pointer stays where the user sees it.
constexpr Uint64 kSettleMilliseconds = 250;
Uint64 settleUntil = 0;
bool resyncPending = false;

bool Settling() { return resyncPending && SDL_GetTicks64() < settleUntil; }

// SDL keeps the mouse's position inside the window: when the pointer
// leaves, the position is where it crossed the edge, clamped to the window,
// so leaving to the left or right lands on the first or last column.
void TrackMouseInWindow() {
  if (Settling()) return;
  int wx = 0, wy = 0;
  SDL_GetMouseState(&wx, &wy);
  MoveDriverTo(wx, wy);
}

uint16_t ButtonBit(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

// The PC key an SDL key stands for (the keypad's cursor keys with Num Lock
// off); none for a key that gives no extended code.
std::optional<pc::PcKey> PcKeyFor(SDL_Keycode key, bool numLock) {
  using pc::PcKey;
  switch (key) {
    case SDLK_UP: return PcKey::kUp;
    case SDLK_DOWN: return PcKey::kDown;
    case SDLK_LEFT: return PcKey::kLeft;
    case SDLK_RIGHT: return PcKey::kRight;
    case SDLK_PAGEUP: return PcKey::kPageUp;
    case SDLK_PAGEDOWN: return PcKey::kPageDown;
    case SDLK_HOME: return PcKey::kHome;
    case SDLK_END: return PcKey::kEnd;
    case SDLK_INSERT: return PcKey::kInsert;
    case SDLK_DELETE: return PcKey::kDelete;
    case SDLK_F1: return PcKey::kF1;
    case SDLK_F2: return PcKey::kF2;
    case SDLK_F3: return PcKey::kF3;
    case SDLK_F4: return PcKey::kF4;
    case SDLK_F5: return PcKey::kF5;
    case SDLK_F6: return PcKey::kF6;
    case SDLK_F7: return PcKey::kF7;
    case SDLK_F8: return PcKey::kF8;
    case SDLK_F9: return PcKey::kF9;
    case SDLK_F10: return PcKey::kF10;
    case SDLK_F11: return PcKey::kF11;
    case SDLK_F12: return PcKey::kF12;
    default: break;
  }
  if (!numLock) {  // the keypad's cursor keys
    switch (key) {
      case SDLK_KP_8: return PcKey::kUp;
      case SDLK_KP_2: return PcKey::kDown;
      case SDLK_KP_4: return PcKey::kLeft;
      case SDLK_KP_6: return PcKey::kRight;
      case SDLK_KP_9: return PcKey::kPageUp;
      case SDLK_KP_3: return PcKey::kPageDown;
      case SDLK_KP_7: return PcKey::kHome;
      case SDLK_KP_1: return PcKey::kEnd;
      case SDLK_KP_0: return PcKey::kInsert;
      case SDLK_KP_PERIOD: return PcKey::kDelete;
      default: break;
    }
  }
  return std::nullopt;
}

// While the graphics screen is up and the window has the keyboard focus, the
// system pointer is confined to the window, so that pushing against an edge
// keeps reaching it (and keeps turning pages) in a window of any size, as on
// a full screen. Ctrl+F10 frees it until the next click in the window, the
// next Ctrl+F10 or the next time the window gains the focus; losing the focus
// frees it too.
bool pointerFreed = false;
bool pointerConfined = false;

void ConfinePointerToWindow(bool confine) {
  if (confine == pointerConfined) return;
  SDL_SetWindowMouseGrab(window, confine ? SDL_TRUE : SDL_FALSE);
  pointerConfined = confine;
}

void UpdatePointerConfinement() {
  if (Settling()) return;
  bool confine =
      window && pc::machine.graphics && !pointerFreed && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  if (resyncPending) {
    // A pointer about to be confined is brought back even if it strayed
    // out of the window meanwhile.
    resyncPending = false;
    if (confine) {
      WarpToDriverPosition();
    } else {
      FollowDriverPosition();
    }
  }
  ConfinePointerToWindow(confine);
}

void WindowGeometryChanging() {
  settleUntil = SDL_GetTicks64() + kSettleMilliseconds;
  resyncPending = true;
  ConfinePointerToWindow(false);
}

void ToggleFullscreen() {
  WindowGeometryChanging();
  bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  needRedraw = true;
}

void HandleKeyDown(const SDL_KeyboardEvent& key) {
  SDL_Keycode sym = key.keysym.sym;
  uint16_t mod = key.keysym.mod;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  bool alt = (mod & KMOD_ALT) != 0;
  bool shift = (mod & KMOD_SHIFT) != 0;
  // Host keys: handled here, never passed to the program.
  if (HandleHostKey(sym, mod, key.repeat != 0)) return;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
    if (!key.repeat) ToggleFullscreen();
    return;
  }
  if (sym == SDLK_F10 && ctrl) {
    if (!key.repeat) pointerFreed = !pointerFreed;
    return;
  }
  if (key.keysym.scancode == SDL_SCANCODE_PAUSE || sym == SDLK_PAUSE) {
    if (ctrl) pc::breakPending = true;
    return;
  }
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: pc::TypeKey(ctrl ? 10 : 13); return;
    case SDLK_ESCAPE: pc::TypeKey(27); return;
    case SDLK_BACKSPACE: pc::TypeKey(ctrl ? 127 : 8); return;
    case SDLK_TAB:
      if (shift) {
        pc::KeyPushExtended(0x0F);
      } else {
        pc::KeyPush(9);
      }
      return;
    default: break;
  }
  if (std::optional<pc::PcKey> pcKey = PcKeyFor(sym, (mod & KMOD_NUM) != 0)) {
    pc::TypeExtendedKey(pc::PcKeyScanCode(*pcKey));
    return;
  }
  // Ctrl+letter: the control characters 1 to 26 (text input does not carry
  // them).
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) pc::KeyPush(static_cast<uint8_t>(sym - SDLK_a + 1));
}

void HandleText(const char* text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  size_t n = std::strlen(text);
  while (n > 0) {
    char32_t c;
    size_t used = DecodeUtf8(p, n, c);
    if (used == 0) break;
    int pcChar = TypedToCp437(c);
    if (pcChar >= 0x20) pc::TypeKey(static_cast<uint8_t>(pcChar));
    p += used;
    n -= used;
  }
}

// Whether the video driver SDL chose shows a picture a person can see. With
// no display SDL falls back to drivers that show nothing ("offscreen",
// "dummy"); those count only when SDL_VIDEODRIVER names them.
bool DriverCanBeSeen() {
  const char* current = SDL_GetCurrentVideoDriver();
  if (!current) return false;
  if (SDL_strcasecmp(current, "offscreen") != 0 && SDL_strcasecmp(current, "dummy") != 0) return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  std::string names = asked ? asked : "";
  for (size_t start = 0; start <= names.size();) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    if (SDL_strcasecmp(names.substr(start, end - start).c_str(), current) == 0) return true;
    start = end + 1;
  }
  return false;
}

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

bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR: return true;
    default: return false;
  }
}

}  // namespace

// The program set the driver's position: the host pointer follows, while it
// is over the window, so that the next host movement starts from there.
void FollowDriverPosition() {
  if (!window || SDL_GetMouseFocus() != window) return;
  WarpToDriverPosition();
}

void WarpToDriverPosition() {
  int wx = 0, wy = 0;
  DriverToWindow(pc::mouse.x, pc::mouse.y, CurrentLetterbox(), wx, wy);
  SDL_WarpMouseInWindow(window, wx, wy);
}

void SetWindowScale(int scale) { fixedScale = scale; }

bool OpenDisplay() {
  if (window) return true;
  if (displayFailed) return false;
  displayFailed = true;  // until the window is up
  // The window's class (X11) and app id (Wayland) are the desktop entry's name.
  setenv("SDL_VIDEO_X11_WMCLASS", "quillmar", 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", "quillmar", 0);
  SDL_SetHint(SDL_HINT_APP_NAME, kProgramTitle);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (!DriverCanBeSeen()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  int scale = InitialScale();
  window = SDL_CreateWindow(kProgramTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                            kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!window) return false;
  eventFd = X11ConnectionFd(window);
  renderer = CreateChosenRenderer(window, verbose);
  if (renderer) {
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  }
  if (!renderer || !texture) {
    CloseDisplay();
    return false;
  }
  SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
  SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  pc::ResetHostButtons();
  needRedraw = true;
  displayFailed = false;
  return true;
}

void CloseDisplay() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  eventFd = -1;
  pointerConfined = false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_StopTextInput();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

bool PumpWindowEvents() {
  if (!window) return false;
  pc::ReleaseSeenPresses();
  bool any = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    any = true;
    switch (event.type) {
      case SDL_QUIT:
        pc::breakPending = true;
        closedByUser = true;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            pc::breakPending = true;
            closedByUser = true;
            break;
          case SDL_WINDOWEVENT_LEAVE: TrackMouseInWindow(); break;
          case SDL_WINDOWEVENT_ENTER: TrackMouseInWindow(); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: pointerFreed = false; break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            needRedraw = true;
            WindowGeometryChanging();
            break;
          case SDL_WINDOWEVENT_MOVED: WindowGeometryChanging(); break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN: needRedraw = true; break;
          default: break;
        }
        break;
      case SDL_MOUSEMOTION: TrackMouseInWindow(); break;
      case SDL_MOUSEBUTTONDOWN: {
        pointerFreed = false;
        TrackMouseInWindow();
        pc::HostButtonPressed(ButtonBit(event.button.button));
        break;
      }
      case SDL_MOUSEBUTTONUP: {
        pc::HostButtonReleased(ButtonBit(event.button.button));
        break;
      }
      case SDL_KEYDOWN: HandleKeyDown(event.key); break;
      case SDL_MOUSEWHEEL: {
        // Positive y is away from the user: the previous page.
        int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? event.wheel.y : -event.wheel.y;
        pc::TurnWheel(steps);
        break;
      }
      case SDL_TEXTINPUT:
        // Alt+Enter gives no text; other Alt chords are the host's.
        if ((SDL_GetModState() & KMOD_ALT) == 0 || (SDL_GetModState() & KMOD_MODE) != 0) HandleText(event.text.text);
        break;
      default: break;
    }
  }
  UpdatePointerConfinement();
  // A pointer still to be put back keeps the frames going until it is.
  return any || resyncPending;
}

bool PresentIfChanged() {
  if (!window) return false;
  UpdateWindowTitle();
  bool graphics = pc::machine.graphics;
  bool changed = needRedraw || graphics != shownGraphics;
  bool blinked = false;
  uint32_t changedPixels = 0;
  if (graphics) {
    changed = changed || std::memcmp(shownVram, pc::machine.vram, sizeof shownVram) != 0 ||
              std::memcmp(shownDac, pc::machine.dac, sizeof shownDac) != 0;
    if (changed && TimingOn())
      for (uint32_t i = 0; i < pc::kScreenBytes; i++) changedPixels += shownVram[i] != pc::machine.vram[i];
  } else {
    bool cursor = textscreen::CursorPhase(pc::machine.frame);
    changed = changed || std::memcmp(&shownText, &TextScreen(), sizeof shownText) != 0;
    blinked = cursor != shownCursor;
    shownCursor = cursor;
  }
  if (!changed && !blinked) return false;
  if (graphics != shownGraphics || needRedraw) SDL_ShowCursor(graphics ? SDL_DISABLE : SDL_ENABLE);
  shownGraphics = graphics;
  needRedraw = false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return changed;
  if (graphics) {
    std::memcpy(shownVram, pc::machine.vram, sizeof shownVram);
    std::memcpy(shownDac, pc::machine.dac, sizeof shownDac);
    uint32_t palette[256];
    BuildPaletteArgb(shownDac, palette);
    ConvertScreenArgb(shownVram, palette, pixels, pitch);
  } else {
    std::memcpy(&shownText, &TextScreen(), sizeof shownText);
    DrawTextScreen(shownText, shownCursor, pixels, pitch);
  }
  SDL_UnlockTexture(texture);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  TimingPresent(changedPixels);
  return changed;
}

bool WindowOpen() { return window != nullptr; }

bool TextCursorBlinks() { return window != nullptr && !pc::machine.graphics; }

bool TextCursorShown() { return textscreen::CursorPhase(pc::machine.frame); }

int WindowEventFd() { return window ? eventFd : -1; }

bool WindowEventsQueued() {
  if (!window) return false;
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

void WaitForWindowEvent(int milliseconds) {
  if (window) SDL_WaitEventTimeout(nullptr, milliseconds);
}

bool WindowPressUnseen() { return pc::HostPressUnseen(); }

void SetVerbose(bool on) { verbose = on; }

bool WindowTakesKeys() {
  if (!window) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

bool WindowClosedByUser() { return closedByUser; }

void Bell() {
  if (SoundBeep()) return;
  if (window) SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
}

void SetWindowTitle(const char* title) {
  if (window) SDL_SetWindowTitle(window, title);
}

void WaitForDismissal() {
  pc::KeyFlush();
  TerminalFlushKeys();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN);
  needRedraw = true;
  int quietFrames = 0;
  for (;;) {
    PresentIfChanged();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      quietFrames = 0;
      switch (event.type) {
        case SDL_QUIT: return;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            needRedraw = true;
          break;
        case SDL_MOUSEBUTTONDOWN: return;
        case SDL_KEYDOWN:
          if (!event.key.repeat && !IsModifier(event.key.keysym.sym)) return;
          break;
        default: break;
      }
    }
    TerminalPollKeys();
    if (pc::KeyAvailable() || TakeBreakSignal()) return;
    // The cursor blinks for a while after the last event; then the window
    // rests, the cursor shown, until input arrives.
    if (++quietFrames > kBlinkFramesBeforeRest && TextCursorShown()) {
      WaitForHostInput(1000);
      continue;
    }
    // Not SDL_WaitEventTimeout where the X connection can be polled: that
    // has SDL send the window a wake-up event for each event that arrives,
    // which the server may see only after the window is gone (BadWindow,
    // and Xlib ends the process).
    WaitForHostInput(1000 / 60);
    pc::machine.frame++;
  }
}
}  // namespace host
