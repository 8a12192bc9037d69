// The host backend: the display's 60 Hz frame clock and the console's keys,
// from the window and from standard input.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "backends/common/pc.h"
#include "pc/dos.h"
#include "backends/host/host_internal.h"
#include "pc/video_bios.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);

}  // namespace

// A displayed frame ends: the host pointer follows the program's moves of
// the driver, what the program drew is shown at once, the clock waits for
// the next frame, and the input that came meanwhile is taken in.
void pc::PcFrameBoundary() {
  pc::machine.frame++;
  host::FollowPendingPosition();
  bool changed = host::PresentIfChanged();
  host::EndFrame(changed);
  host::PumpInput();
}

bool pc::PcOpenDisplay() { return host::OpenDisplay(); }

void pc::PcMousePositionSet() { host::FollowDriverPosition(); }

namespace host {

// Everything the host has for the program: window events, terminal keys,
// a SIGINT or SIGTERM as Ctrl-Break. Once standard input has ended and every
// key from it has been read, the keyboard is the window's; with no window to
// type into, the end of input is a Ctrl-Break.
void PumpInput() {
  bool window = PumpWindowEvents();
  bool terminal = TerminalPollKeys();
  bool signal = TakeBreakSignal();
  if (signal) pc::breakPending = true;
  if (TerminalInputEnded() && !pc::KeyAvailable() && !WindowTakesKeys()) pc::breakPending = true;
  if (window || terminal || signal) NoteInputArrived();
}

void Start() { TerminalStart(); }

}  // namespace host

bool ConsoleKeyPressed() {
  pc::PcPollTick();
  host::PumpInput();
  return pc::breakPending || pc::KeyAvailable();
}

uint8_t ConsoleReadKey() {
  host::UseWindow();
  static bool firstRead = true;
  if (firstRead) host::TimingEvent("key-wait");
  firstRead = false;
  for (;;) {
    host::PumpInput();
    if (pc::breakPending) {
      pc::breakPending = false;
      pc::KeyFlush();
      host::TerminalFlushKeys();
      // The machine is put back (text mode first) before "^C" is written.
      static const uint8_t caret[] = {'^', 'C'};
      DosHaltWithMessage(255, caret, 2);
    }
    if (pc::KeyAvailable()) {
      if (!pc::machine.graphics) host::TimingEvent("key-read");
      return pc::KeyPop();
    }
    pc::PcFrameBoundary();
  }
}

void ConsoleDelay(uint16_t milliseconds) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    host::FollowPendingPosition();
    host::PumpInput();
    host::PresentIfChanged();
    Clock::time_point now = Clock::now();
    if (now >= end) return;
    std::this_thread::sleep_until(std::min(end, now + kFramePeriod));
  }
}
