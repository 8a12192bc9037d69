// The program's exit steps, shared by every backend (each ends the program
// its own way: backends/common/dos_exit.cpp, backends/web/web_exit.cpp).
#include <cstdio>
#include <cstdlib>

#include "pc/dos.h"
#include "pc/program_end.h"

namespace {
constexpr int kMaxExitSteps = 8;
ExitStep exitSteps[kMaxExitSteps];
int exitStepCount = 0;
}  // namespace

void DosAddExitStep(ExitStep step) {
  if (exitStepCount == kMaxExitSteps) {
    // A step that could not be kept would be skipped at the end without a
    // word: stop here instead, where the one who added it sees it.
    std::fprintf(stderr, "DosAddExitStep: more than %d exit steps\n", kMaxExitSteps);
    std::abort();
  }
  exitSteps[exitStepCount++] = step;
}

void DosResetExitSteps() { exitStepCount = 0; }

void DosRunExitSteps() {
  // Each step is taken off the list before it runs, so a step that itself
  // ends the program does not run again.
  while (exitStepCount > 0) {
    ExitStep step = exitSteps[--exitStepCount];
    step();
  }
}
