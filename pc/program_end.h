// How a program run ends inside this process: DosHalt runs the exit steps and
// then throws ProgramEnd, which the entry point (or a test) catches. Logic
// code never catches it.
#pragma once
#include <cstdint>

struct ProgramEnd {
  uint8_t exitCode;
};

// Forgets every registered exit step (for a new run in the same process).
void DosResetExitSteps();
