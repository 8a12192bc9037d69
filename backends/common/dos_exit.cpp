// The end of the program on the host and the simulated PC: unfinished files
// discarded, the exit steps (exit_steps.cpp), then ProgramEnd is thrown for
// the entry point (or a test) to catch.
#include "backends/common/run_files.h"
#include "pc/dos.h"
#include "pc/program_end.h"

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
