// The system pointer over the window: the driver follows it, and while the
// grab's rule holds it (pointer_grab.h) it is confined to the window, so
// that pushing against an edge keeps reaching it (and keeps turning pages)
// in a window of any size, as on a full screen.
#include "backends/common/pc.h"
#include "backends/host/host_internal.h"
#include "backends/host/pointer_grab.h"
#include "backends/host/pointer_map.h"
#include "backends/host/window_internal.h"

namespace host {

namespace {

// A change of the window's size or place (fullscreen and back, above all)
// moves the picture under the system pointer, and a window manager may take
// several steps to make it. Until it has settled the system pointer is
// neither followed nor confined; then it is put back under the program's
// pointer, so that the pointer stays where the user sees it.
constexpr Uint64 kSettleMilliseconds = 250;

struct PointerGrab {
  PointerGrabRule rule;
  Uint64 settleUntil = 0;
  bool resyncPending = false;
  bool confined = false;       // what SDL was last told
  bool followPending = false;  // the program moved the driver since the host pointer followed
  bool hostKnown = false;      // the host pointer is at hostX, hostY in the window
  int hostX = 0, hostY = 0;
};
PointerGrab grab;

bool Settling() { return grab.resyncPending && SDL_GetTicks64() < grab.settleUntil; }

Letterbox CurrentLetterbox() {
  int w = kScreenWidth, h = kScreenHeight;
  SDL_GetWindowSize(theWindow.window, &w, &h);
  return LetterboxFor(w, h);
}

void MoveDriverTo(int windowX, int windowY) {
  DriverPosition p = WindowToDriver(windowX, windowY, CurrentLetterbox());
  pc::MouseMoveTo(p.x, p.y);
}

void ConfinePointerToWindow(bool confine) {
  if (confine == grab.confined) return;
  SDL_SetWindowMouseGrab(theWindow.window, confine ? SDL_TRUE : SDL_FALSE);
  grab.confined = confine;
}

}  // namespace

// SDL keeps the mouse's position inside the window: when the pointer
// leaves, the position is where it crossed the edge, clamped to the window,
// so leaving to the left or right lands on the first or last column.
// Where the program has moved the driver since, the host pointer is about
// to be put there: what it did before that is passed over, as a warp would
// pass it over.
void TrackMouseInWindow() {
  if (Settling() || grab.followPending) return;
  int wx = 0, wy = 0;
  SDL_GetMouseState(&wx, &wy);
  grab.hostKnown = true;
  grab.hostX = wx;
  grab.hostY = wy;
  MoveDriverTo(wx, wy);
}

void UpdatePointerConfinement() {
  if (Settling()) return;
  SDL_Window* window = theWindow.window;
  bool confine =
      window && grab.rule.Confines(pc::machine.graphics, (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0);
  if (grab.resyncPending) {
    // A pointer about to be confined is brought back even if it strayed
    // out of the window meanwhile.
    grab.resyncPending = false;
    if (confine) {
      WarpToDriverPosition();
    } else {
      FollowDriverPosition();
      FollowPendingPosition();
    }
  }
  ConfinePointerToWindow(confine);
}

void WindowGeometryChanging() {
  grab.hostKnown = false;
  grab.settleUntil = SDL_GetTicks64() + kSettleMilliseconds;
  grab.resyncPending = true;
  ConfinePointerToWindow(false);
}

void TellPointerGrab(GrabEvent event) { grab.rule.Take(event, pc::machine.graphics); }

bool PointerHeld() { return grab.rule.Holds(pc::machine.graphics); }

bool PointerResyncPending() { return grab.resyncPending; }

void ForgetPointerConfinement() {
  grab.confined = false;
  grab.hostKnown = grab.followPending = false;
}

// The program set the driver's position: the host pointer follows, while it
// is over the window, so that the next host movement starts from there. It
// follows at the frame's end, once for all the moves of the frame (a key
// that turns a page pushes the pointer to the edge, the page puts it back
// beside it, the key's end takes it home), and not at all where it is
// already: each move of the system pointer is a round trip to the display.
void FollowDriverPosition() { grab.followPending = true; }

void FollowPendingPosition() {
  if (!grab.followPending) return;
  grab.followPending = false;
  if (!theWindow.window || SDL_GetMouseFocus() != theWindow.window) return;
  int wx = 0, wy = 0;
  DriverToWindow(pc::mouse.x, pc::mouse.y, CurrentLetterbox(), wx, wy);
  if (grab.hostKnown && wx == grab.hostX && wy == grab.hostY) return;
  WarpToDriverPosition();
}

void WarpToDriverPosition() {
  int wx = 0, wy = 0;
  DriverToWindow(pc::mouse.x, pc::mouse.y, CurrentLetterbox(), wx, wy);
  SDL_WarpMouseInWindow(theWindow.window, wx, wy);
  grab.hostKnown = true;
  grab.hostX = wx;
  grab.hostY = wy;
}

}  // namespace host
