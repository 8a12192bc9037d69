// The host backend: the display's 60 Hz frame clock and the console's keys,
// from the window and from standard input.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/common/pc.h"
#include "platform/dos.h"
#include "platform/host/host_internal.h"
#include "platform/video_bios.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
Clock::time_point nextFrame{};

// Sleeps until the next 60 Hz frame; a caller that fell behind by more than
// a frame starts a new beat from now rather than catching up.
void SleepUntilNextFrame() {
  Clock::time_point now = Clock::now();
  if (nextFrame.time_since_epoch().count() == 0 || now > nextFrame + kFramePeriod) nextFrame = now;
  nextFrame += kFramePeriod;
  std::this_thread::sleep_until(nextFrame);
}

// Everything the host has for the program: window events, terminal keys,
// a SIGINT or SIGTERM as Ctrl-Break. Once standard input has ended and every
// key from it has been read, the keyboard is the window's; with no window to
// type into, the end of input is a Ctrl-Break.
void PumpInput() {
  host::PumpWindowEvents();
  host::TerminalPollKeys();
  if (host::TakeBreakSignal()) pc::breakPending = true;
  if (host::TerminalInputEnded() && !pc::KeyAvailable() && !host::WindowTakesKeys()) pc::breakPending = true;
}

}  // namespace

void pc::PcFrameBoundary() {
  pc::machine.frame++;
  SleepUntilNextFrame();
  PumpInput();
  host::PresentIfChanged();
}

bool pc::PcOpenDisplay() { return host::OpenDisplay(); }

void pc::PcMousePositionSet() { host::FollowDriverPosition(); }

namespace host {

void Start() {
  TerminalStart();
}

}  // namespace host

bool ConsoleKeyPressed() {
  pc::PcPollTick();
  PumpInput();
  return pc::breakPending || pc::KeyAvailable();
}

uint8_t ConsoleReadKey() {
  host::UseWindow();
  for (;;) {
    PumpInput();
    if (pc::breakPending) {
      pc::breakPending = false;
      pc::KeyFlush();
      host::TerminalFlushKeys();
      // The machine is put back (text mode first) before "^C" is written.
      static const uint8_t caret[] = {'^', 'C'};
      DosHaltWithMessage(255, caret, 2);
    }
    if (pc::KeyAvailable()) return pc::KeyPop();
    pc::PcFrameBoundary();
  }
}

void ConsoleDelay(uint16_t milliseconds) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    PumpInput();
    host::PresentIfChanged();
    Clock::time_point now = Clock::now();
    if (now >= end) return;
    std::this_thread::sleep_until(std::min(end, now + kFramePeriod));
  }
}
