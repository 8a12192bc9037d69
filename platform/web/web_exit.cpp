// The end of the program in the browser: as platform/common/dos_exit.cpp
// does it (unfinished files discarded, the exit steps, the message), but the
// runtime then ends with the code (the page's onExit reports it) instead of
// throwing ProgramEnd: C++ exceptions cannot cross the frames Asyncify
// unwinds and rewinds, and a stop deep inside a poll that waits for the
// browser ends right there, the screen showing what it last wrote.
#include <cstdlib>

#include "platform/common/run_files.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "platform/web/web_internal.h"

namespace {
constexpr int kMaxExitSteps = 8;
ExitStep exitSteps[kMaxExitSteps];
int exitStepCount = 0;

[[noreturn]] void End(uint8_t exitCode) {
  web::PresentIfChanged();
  std::exit(exitCode);
}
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
  End(exitCode);
}

void DosHaltWithMessage(uint8_t exitCode, const uint8_t* message, size_t length) {
  pc::DiscardUnfinishedFiles();
  DosRunExitSteps();
  ConsoleWriteLine(message, length);
  End(exitCode);
}
