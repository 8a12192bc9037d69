// The simulated PC's virtual clock: frames of 1/60 s that pass only while
// the program waits or polls, the script run at each boundary, the end a
// spent script brings.
#include <cstdio>

#include "backends/common/pc.h"
#include "backends/sim/sim_devices.h"
#include "backends/sim/sim_state.h"
#include "pc/dos.h"
#include "pc/program_end.h"

namespace sim {

State state;

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kFramesPerSecond = 60;

void (*frameObserver)() = nullptr;

uint64_t BoundaryTime(uint64_t frame) { return frame * kMicrosecondsPerSecond / kFramesPerSecond; }

void PassTime(uint64_t microseconds) {
  if (microseconds == 0) return;
  state.nowUs += microseconds;
  sim::SoundVirtualTimePassed(microseconds);
}

}  // namespace

[[noreturn]] void EndRun() {
  state.ending = true;
  state.endedByScript = true;
  FlushConsole();
  std::fputs("script ended\n", stderr);
  std::fflush(stderr);
  pc::Trace("# script ended at frame %llu", static_cast<unsigned long long>(state.frames));
  DosHalt(124);
}

void FrameBoundary() {
  uint64_t next = BoundaryTime(state.frames + 1);
  PassTime(next - state.nowUs);
  state.frames++;
  pc::machine.frame++;
  if (state.ending || state.inBoundary) return;
  if (frameObserver) frameObserver();
  state.inBoundary = true;
  bool wasSpent = state.spent && state.waitLeft == 0;
  if (wasSpent) {
    state.framesSinceSpent++;
  } else {
    try {
      RunScript();
    } catch (...) {
      state.inBoundary = false;
      throw;
    }
  }
  state.inBoundary = false;
  if (wasSpent && state.armed && state.framesSinceSpent >= state.framesAfterScript) EndRun();
}

void RunFrames(uint32_t count) {
  for (uint32_t i = 0; i < count; i++) pc::PcFrameBoundary();
}

void PassMicroseconds(uint64_t microseconds) {
  uint64_t target = state.nowUs + microseconds;
  while (BoundaryTime(state.frames + 1) <= target) FrameBoundary();
  PassTime(target - state.nowUs);
}

void SetFrameObserver(void (*observer)()) { frameObserver = observer; }

uint64_t FrameCount() { return state.frames; }
uint64_t NowMicroseconds() { return state.nowUs; }
bool EndedByScript() { return state.endedByScript; }

}  // namespace sim

void pc::PcFrameBoundary() { sim::FrameBoundary(); }

// The simulated PC's display shows every mode; it has no pointer of its own.
bool pc::PcOpenDisplay() { return true; }

void pc::PcMousePositionSet() {}
