// The program: start-up, the main menu, shutdown and the closing screen.
#pragma once
#include <cstdint>

// Runs the whole program in the current directory and answers its exit code.
int QuillmarMain();

// Puts every program-wide variable back to its load-time value, so that a
// test can run the program again in the same process: each folder resets
// its own (Reset<Folder>State, next to its definitions), bottom up.
void ResetProgramState();
