// What the simulated PC's files share: its state (the clock, the script,
// the console) and the steps each part takes for the others. The clock is
// sim_clock.cpp, the script runner sim_runner.cpp, the console and the
// screens sim_console.cpp, running the program sim_run.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "backends/common/text_screen.h"
#include "backends/sim/sim_machine.h"

namespace sim {

struct State {
  // Clock.
  uint64_t frames = 0;  // frame boundaries passed
  uint64_t nowUs = 0;   // virtual time
  bool armed = false;
  uint32_t framesAfterScript = 600;
  uint64_t framesSinceSpent = 0;
  uint64_t framesBlockedOnKey = 0;
  bool ending = false;
  bool endedByScript = false;
  bool inBoundary = false;

  // Script.
  std::deque<Command> script;
  uint64_t waitLeft = 0;
  bool spent = true;

  // Console.
  FILE* consoleFile = nullptr;
  std::string captured;
  textscreen::Screen text;

  const uint8_t* textFont = nullptr;
};

extern State state;

// The clock (sim_clock.cpp).
// A frame boundary: time passes to the end of the frame, the script runs.
void FrameBoundary();
// The script's end: "script ended", and the program ends with 124.
[[noreturn]] void EndRun();

// The script (sim_runner.cpp): runs commands until one takes time or the
// script is spent.
void RunScript();

// The console (sim_console.cpp).
void FlushConsole();
void ClearTextScreen();

}  // namespace sim
