// What the host window draws with, and how its events can be waited for.
#pragma once
#include <SDL.h>

namespace host {

// The connection the window's events arrive on, where the process can poll
// it itself (X11): its descriptor (-1 elsewhere) and Xlib's own queue.
struct X11Events {
  int fd = -1;
  void* display = nullptr;
  void* library = nullptr;
  int (*queued)(void* display, int mode) = nullptr;  // XEventsQueued
};
X11Events OpenX11Events(SDL_Window* window);
void CloseX11Events(X11Events& events);
// Whether events may wait that SDL has not taken in: Xlib holds some it has
// read, or (`readable`) the connection has data; always true without a
// connection.
bool X11EventsMayWait(const X11Events& events, bool readable);

// Whether to draw with SDL's software renderer rather than its default
// (OpenGL), and why (a phrase for the log, or null).
bool PreferSoftwareRenderer(SDL_Window* window, const char*& why);

// Creates the window's renderer, SDL's software renderer when `software`,
// else SDL's default and the software one where that fails (`why` then
// says so).
SDL_Renderer* CreateChosenRenderer(SDL_Window* window, bool software, const char*& why);

}  // namespace host
