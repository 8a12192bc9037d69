// Pieces of the host backend shared between its files.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// Start-up: the terminal (raw mode when stdin is one, restored on every way
// out), signal handlers. Call once before the program.
void Start();

// Terminal (terminal.cpp).
void TerminalStart();
void TerminalRestore();            // async-signal-safe
void TerminalWrite(const char* bytes, size_t length);
bool StdoutIsTerminal();
// Reads what stdin has ready without waiting and turns it into keys.
void TerminalPollKeys();
void TerminalFlushKeys();
// A SIGINT or SIGTERM arrived since the last call.
bool TakeBreakSignal();

// Window (window.cpp).
bool OpenDisplay();
void CloseDisplay();
// Handles the window's pending events: mouse, keys, host keys, closing.
void PumpWindowEvents();
// Shows video memory through the DAC when either changed since the last
// present (or the window needs a redraw).
void PresentIfChanged();
// Moves the host pointer to the driver's position (the program set it).
void FollowDriverPosition();
// A fixed scale for the window, for proofs and tests (0: fit the desktop).
void SetWindowScale(int scale);

}  // namespace host
