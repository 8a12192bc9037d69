// The end of the program in the browser: as backends/common/dos_exit.cpp
// does it (unfinished files discarded, the exit steps of
// backends/common/exit_steps.cpp, the message), but the
// runtime then ends with the code (the page's onExit reports it) instead of
// throwing ProgramEnd: C++ exceptions cannot cross the frames Asyncify
// unwinds and rewinds, and a stop deep inside a poll that waits for the
// browser ends right there, the screen showing what it last wrote.
#include <cstdlib>

#include "backends/common/run_files.h"
#include "pc/dos.h"
#include "pc/program_end.h"
#include "backends/web/web_internal.h"

namespace {
[[noreturn]] void End(uint8_t exitCode) {
  web::PresentIfChanged();
  std::exit(exitCode);
}
}  // namespace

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
