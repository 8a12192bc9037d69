// The SDL2 window that shows the PC's screen, the VESA graphics or the text
// screen of mode 3, and the mouse and keyboard that come through it. The
// window opens once and keeps its size and place across mode switches. The
// key map is in window_keys.cpp, the pointer's grab in window_pointer.cpp,
// presenting in window_present.cpp, the end-of-program wait in
// window_wait.cpp.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/common/held_buttons.h"
#include "backends/common/pc.h"
#include "backends/common/pointer_actions.h"
#include "backends/host/text_codec.h"
#include "backends/host/host_internal.h"
#include "backends/host/present.h"
#include "backends/host/renderer_choice.h"
#include "backends/host/window_internal.h"
#include "backends/host/window_keys.h"
#include "backends/host/window_scale.h"

namespace host {

WindowState theWindow;

namespace {

constexpr const char* kProgramTitle = "Quillmar";

int InitialScale() {
  if (theWindow.fixedScale > 0) return theWindow.fixedScale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return InitialWindowScale(usable.w, usable.h, ScreenScalePercent());
}

uint16_t ButtonBit(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

void ToggleFullscreen() {
  WindowGeometryChanging();
  bool full = (SDL_GetWindowFlags(theWindow.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(theWindow.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  theWindow.needRedraw = true;
}

void HandleKeyDown(const SDL_KeyboardEvent& key) {
  // Host keys: handled here, never passed to the program.
  if (HandleHostKey(key.keysym.sym, key.keysym.mod, key.repeat != 0)) return;
  WindowKey mapped = MapWindowKey(key.keysym.sym, key.keysym.mod, key.keysym.scancode);
  switch (mapped.kind) {
    case WindowKey::Kind::kNone: return;
    case WindowKey::Kind::kToggleFullscreen:
      if (!key.repeat) ToggleFullscreen();
      return;
    case WindowKey::Kind::kTogglePointerFree:
      if (!key.repeat) TellPointerGrab(GrabEvent::kToggleKey);
      return;
    case WindowKey::Kind::kBreak: pc::breakPending = true; return;
    case WindowKey::Kind::kTyped: pc::TypeKey(mapped.code); return;
    case WindowKey::Kind::kTypedExtended: pc::TypeExtendedKey(mapped.code); return;
    case WindowKey::Kind::kBuffered: pc::KeyPush(mapped.code); return;
    case WindowKey::Kind::kBufferedExtended: pc::KeyPushExtended(mapped.code); return;
  }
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

// SDL looks for the window's events: where they come through an X
// connection, only when something may have come, and at least every
// quarter second (SDL's look also keeps the screen saver away). The
// program polls its input many times a frame, and each of SDL's looks
// costs several reads of the connection: between the frame clock's own
// looks (`now`), the connection is looked at once a millisecond at most.
void PumpIfWorthwhile(bool now) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kBetweenPolls = std::chrono::milliseconds(1);
  constexpr auto kLongestWithoutPump = std::chrono::milliseconds(250);
  static Clock::time_point lastLook{}, lastPump{};
  Clock::time_point t = Clock::now();
  if (!now && t - lastLook < kBetweenPolls && !X11EventsMayWait(theWindow.x11, false)) return;
  lastLook = t;
  if (!X11EventsMayWait(theWindow.x11, true) && t - lastPump < kLongestWithoutPump) return;
  lastPump = t;
  SDL_PumpEvents();
}

}  // namespace

void SetWindowScale(int scale) { theWindow.fixedScale = scale; }

bool OpenDisplay() {
  if (theWindow.window) return true;
  if (theWindow.displayFailed) return false;
  theWindow.displayFailed = true;  // until the window is up
  // The window's class (X11) and app id (Wayland) are the desktop entry's name.
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", "quillmar", 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "quillmar", 0);
  SDL_SetHint(SDL_HINT_APP_NAME, kProgramTitle);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Where the desktop has no session bus, libdbus (which SDL's video calls
  // on) would fork and start one of its own: a daemon left behind by a
  // reader, and a fork of a process whose other threads (the mirror's, the
  // live preview's) may hold a lock the child then waits on forever.
  SDL_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (!DriverCanBeSeen()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  WatchWindowBreakKey();
  int scale = InitialScale();
  theWindow.window = SDL_CreateWindow(kProgramTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!theWindow.window) return false;
  theWindow.x11 = OpenX11Events(theWindow.window);
  if (!OpenPresent()) {
    CloseDisplay();
    return false;
  }
  SDL_SetWindowMinimumSize(theWindow.window, kScreenWidth, kScreenHeight);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  pc::ResetHostButtons();
  theWindow.needRedraw = true;
  theWindow.displayFailed = false;
  return true;
}

void CloseDisplay() {
  ClosePresent();
  if (theWindow.window) SDL_DestroyWindow(theWindow.window);
  theWindow.window = nullptr;
  CloseX11Events(theWindow.x11);
  ForgetPointerConfinement();
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_StopTextInput();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

bool PumpWindowEvents() {
  if (!theWindow.window) return false;
  pc::ReleaseSeenPresses();
  bool any = false;
  SDL_Event event;
  PumpIfWorthwhile(false);
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    any = true;
    switch (event.type) {
      case SDL_QUIT:
        pc::breakPending = true;
        theWindow.closedByUser = true;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            pc::breakPending = true;
            theWindow.closedByUser = true;
            break;
          case SDL_WINDOWEVENT_LEAVE: TrackMouseInWindow(); break;
          case SDL_WINDOWEVENT_ENTER: TrackMouseInWindow(); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: TellPointerGrab(GrabEvent::kFocusLost); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            theWindow.needRedraw = true;
            WindowGeometryChanging();
            break;
          case SDL_WINDOWEVENT_MOVED: WindowGeometryChanging(); break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN: theWindow.needRedraw = true; break;
          default: break;
        }
        break;
      case SDL_MOUSEMOTION: TrackMouseInWindow(); break;
      case SDL_MOUSEBUTTONDOWN: {
        // The click that holds the pointer is also the program's click.
        TellPointerGrab(GrabEvent::kClick);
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
  return any || PointerResyncPending();
}

bool WindowOpen() { return theWindow.window != nullptr; }

int WindowEventFd() { return theWindow.window ? theWindow.x11.fd : -1; }

bool WindowEventsQueued() {
  if (!theWindow.window) return false;
  PumpIfWorthwhile(true);
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

void WaitForWindowEvent(int milliseconds) {
  if (theWindow.window) SDL_WaitEventTimeout(nullptr, milliseconds);
}

bool WindowPressUnseen() { return pc::HostPressUnseen(); }

void SetVerbose(bool on) { theWindow.verbose = on; }

bool WindowTakesKeys() {
  if (!theWindow.window) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

bool WindowClosedByUser() { return theWindow.closedByUser; }

void Bell() {
  if (SoundBeep()) return;
  if (theWindow.window) SDL_FlashWindow(theWindow.window, SDL_FLASH_UNTIL_FOCUSED);
}

void SetWindowTitle(const char* title) {
  if (theWindow.window) SDL_SetWindowTitle(theWindow.window, title);
}

}  // namespace host
