// The end of the program in the browser: the exit steps, then the runtime
// ends with the code (the page's onExit reports it). Nothing unwinds through
// the program's frames as an exception: a stop deep inside a poll that waits
// for the browser ends right there, and the screen shows what it last wrote.
#include <cstdlib>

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
  DosRunExitSteps();
  End(exitCode);
}

void DosHaltWithMessage(uint8_t exitCode, const uint8_t* message, size_t length) {
  DosRunExitSteps();
  ConsoleWriteLine(message, length);
  End(exitCode);
}
