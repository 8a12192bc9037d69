// What the window's files share: the window itself (window.cpp), the
// pointer's grab and settling (window_pointer.cpp), presenting the screen
// (window_present.cpp) and the end-of-program wait (window_wait.cpp).
#pragma once
#include <SDL.h>

#include "backends/host/pointer_grab.h"
#include "backends/host/present.h"
#include "backends/host/renderer_choice.h"

namespace host {

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool intoSurface = false;  // frames drawn into the window's surface, no renderer
  Uint32 format = 0;         // the pixel format the frames are drawn in
  PixelLayout layout;        // the same, as this program writes it
  bool needRedraw = true;    // the next present draws even an unchanged screen
  bool displayFailed = false;
  bool closedByUser = false;
  bool verbose = false;
  X11Events x11;  // the X connection, when the window's events come through one
  int fixedScale = 0;
};
extern WindowState theWindow;

// Presenting (window_present.cpp): what the frames are drawn with, chosen
// for the window once it is open; false when nothing can draw in it.
bool OpenPresent();
void ClosePresent();

// The pointer (window_pointer.cpp).
// The driver follows the system pointer over the window (not while the
// window settles).
void TrackMouseInWindow();
// The window's size or place is changing: the pointer is let go until it
// settles.
void WindowGeometryChanging();
// After the window's events: the pointer confined or let go as the screen,
// the focus and Ctrl+F10 say, and put back under the driver's position once
// the window has settled.
void UpdatePointerConfinement();
// A click, Ctrl+F10 or the loss of the focus, for the grab's rule
// (pointer_grab.h).
void TellPointerGrab(GrabEvent event);
// The pointer still waits to be put back under the driver's position.
bool PointerResyncPending();
// The window is gone, and its grab with it.
void ForgetPointerConfinement();
// Moves the host pointer over the driver's position in the window.
void WarpToDriverPosition();

}  // namespace host
