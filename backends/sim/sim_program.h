// The reader as the simulated PC runs it: for quillmar-sim's main and for
// tests (an inline function, so that the caller's object pulls the program's
// code from the logic library).
#pragma once
#include "program/graphics/fonts/fonts.h"
#include "backends/sim/sim_machine.h"
#include "program/shell/program.h"

namespace sim {

inline Program TheProgram() {
  Program program;
  program.main = QuillmarMain;
  program.resetState = ResetProgramState;
  program.textFont = FontData[6];
  return program;
}

}  // namespace sim
