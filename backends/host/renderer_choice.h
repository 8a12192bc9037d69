// What the host window draws with, and how its events can be waited for.
#pragma once
#include <SDL.h>

namespace host {

// The connection the window's events arrive on, where the process can poll
// it itself (X11); -1 elsewhere.
int X11ConnectionFd(SDL_Window* window);

// Whether to draw with SDL's software renderer rather than its default
// (OpenGL), and why (a phrase for the log, or null).
bool PreferSoftwareRenderer(SDL_Window* window, const char*& why);

// Creates the window's renderer as chosen; logs the choice on stderr when
// verbose.
SDL_Renderer* CreateChosenRenderer(SDL_Window* window, bool verbose);

}  // namespace host
