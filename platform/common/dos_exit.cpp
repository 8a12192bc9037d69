#include "platform/common/run_files.h"
#include "platform/dos.h"
#include "platform/program_end.h"

namespace {
constexpr int kMaxExitSteps = 8;
ExitStep exitSteps[kMaxExitSteps];
int exitStepCount = 0;
}  // namespace

void DosAddExitStep(ExitStep step) {
  if (exitStepCount < kMaxExitSteps) exitSteps[exitStepCount++] = step;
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

void DosHalt(uint8_t exitCode) {
  pc::DiscardUnfinishedFiles();
  DosRunExitSteps();
  throw ProgramEnd{exitCode};
}

void DosHaltWithMessage(uint8_t exitCode, const uint8_t* message, size_t length) {
  pc::DiscardUnfinishedFiles();
  DosRunExitSteps();
  ConsoleWriteLine(message, length);
  throw ProgramEnd{exitCode};
}
