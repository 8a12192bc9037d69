// What the host window draws with: SDL's default renderer (OpenGL) where
// the display can render directly; where OpenGL could only be a software
// rasteriser, software: the window's own surface (window_present.cpp), or
// SDL's software renderer where that cannot be had. Mesa's llvmpipe costs
// some 55 MB and a thread per core to show one 640 x 480 texture, which
// software copies as fast.
#include "backends/host/renderer_choice.h"

#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "backends/host/host_internal.h"

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The X display the window is on, or null when it is not on X11.
Display* X11DisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

}  // namespace
#endif

X11Events OpenX11Events(SDL_Window* window) {
  X11Events events;
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = X11DisplayOf(window);
  if (!display) return events;
  events.fd = ConnectionNumber(display);
  // libX11 is loaded already (SDL's X11 driver uses it); ask it directly.
  events.library = SDL_LoadObject("libX11.so.6");
  if (events.library) {
    events.display = display;
    events.queued = reinterpret_cast<int (*)(void*, int)>(SDL_LoadFunction(events.library, "XEventsQueued"));
  }
#else
  (void)window;
#endif
  return events;
}

void CloseX11Events(X11Events& events) {
  if (events.library) SDL_UnloadObject(events.library);
  events = X11Events{};
}

bool X11EventsMayWait(const X11Events& events, bool readable) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (events.fd < 0 || !events.queued) return true;
  if (events.queued(events.display, QueuedAlready) > 0) return true;  // no read, no flush
  if (!readable) return false;
  return ReadableNow(events.fd);
#else
  (void)events;
  (void)readable;
  return true;
#endif
}

// An X display without direct rendering (no DRI2, DRI3 or NVIDIA's GLX), as
// under Xvfb or over a remote connection, or Mesa told to render in
// software. A renderer the user names (SDL_RENDER_DRIVER) is left to SDL.
bool PreferSoftwareRenderer(SDL_Window* window, const char*& why) {
  why = nullptr;
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER)) return false;
  const char* mesa = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (mesa && *mesa && std::strcmp(mesa, "0") != 0) {
    why = "LIBGL_ALWAYS_SOFTWARE is set";
    return true;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = X11DisplayOf(window);
  if (!display) return false;
  // libX11 is loaded already (SDL's X11 driver uses it); ask it directly.
  void* x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
  bool direct = true;
  if (query) {
    direct = false;
    int opcode = 0, event = 0, error = 0;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
      if (query(display, name, &opcode, &event, &error)) direct = true;
  }
  SDL_UnloadObject(x11);
  if (!direct) why = "the display has no direct rendering: OpenGL would draw in software";
  return !direct;
#else
  (void)window;
  return false;
#endif
}

SDL_Renderer* CreateChosenRenderer(SDL_Window* window, bool software, const char*& why) {
  // The software renderer draws into the window's surface, which SDL would
  // otherwise back with an OpenGL texture of its own.
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE : 0);
  if (!renderer && !software) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    why = "no other renderer could be created";
  }
  return renderer;
}

}  // namespace host
