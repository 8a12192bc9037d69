// When the window holds the system pointer: the one place of the rule, a
// pure record that the window's files drive (window.cpp tells it the events,
// window_pointer.cpp asks it what to confine), so that the tests can run it
// without a window. Header-only, like pointer_map.h.
//
// The pointer moves freely until the first click in the graphics screen, so
// that a user who only looks can reach the title bar and the other windows;
// that click holds it (and is the program's click as well). Ctrl+F10 lets it
// go and holds it again. Losing the focus lets it go, and getting the focus
// back does not hold it again: a click or Ctrl+F10 does. Text mode has no
// edges to push against: nothing holds the pointer there.
#pragma once
#include <cstdint>

namespace host {

enum class GrabEvent : uint8_t {
  kClick,      // a button pressed in the window
  kToggleKey,  // Ctrl+F10
  kFocusLost,  // another window took the keyboard focus
};

struct PointerGrabRule {
  bool held = false;

  // An event, with the screen the program shows when it comes.
  void Take(GrabEvent event, bool graphics) {
    switch (event) {
      case GrabEvent::kClick:
        if (graphics) held = true;
        return;
      case GrabEvent::kToggleKey:
        if (graphics) held = !held;
        return;
      case GrabEvent::kFocusLost: held = false; return;
    }
  }
  // The pointer is held (the title says "Ctrl+F10 frees the mouse").
  bool Holds(bool graphics) const { return held && graphics; }
  // The window is to confine the pointer: held, and the window has the
  // focus (a click that came through to a window without it holds the
  // pointer from when the focus arrives).
  bool Confines(bool graphics, bool focused) const { return Holds(graphics) && focused; }
};

}  // namespace host
