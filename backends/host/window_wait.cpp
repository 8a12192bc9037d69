// The end of a run: the last screen stays in the window until the user
// dismisses it.
#include "backends/common/pc.h"
#include "backends/host/host_internal.h"
#include "backends/host/window_internal.h"
#include "backends/host/window_keys.h"

namespace host {

void WaitForDismissal() {
  pc::KeyFlush();
  TerminalFlushKeys();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN);
  theWindow.needRedraw = true;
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
            theWindow.needRedraw = true;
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
