// The host backend: the display's 60 Hz frame clock, the text console on the
// terminal, the mode switches between the terminal and the window.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/common/pc.h"
#include "platform/dos.h"
#include "platform/host/text_codec.h"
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
// a SIGINT or SIGTERM as Ctrl-Break.
void PumpInput() {
  host::PumpWindowEvents();
  host::TerminalPollKeys();
  if (host::TakeBreakSignal()) pc::breakPending = true;
}

void WriteConsole(const std::string& bytes) { host::TerminalWrite(bytes.data(), bytes.size()); }

void ClearTerminal() {
  if (host::StdoutIsTerminal()) WriteConsole("\x1b[2J\x1b[H");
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

void BiosSetVideoMode(uint16_t) {
  pc::machine.graphics = false;
  host::CloseDisplay();
  ClearTerminal();
}

void ConsoleWrite(const uint8_t* text, size_t length) { WriteConsole(host::Cp437ToUtf8(text, length)); }

void ConsoleWriteLine(const uint8_t* text, size_t length) {
  std::string bytes = host::Cp437ToUtf8(text, length);
  bytes += '\n';
  WriteConsole(bytes);
}

bool ConsoleKeyPressed() {
  pc::PcPollTick();
  PumpInput();
  return pc::breakPending || pc::KeyAvailable();
}

uint8_t ConsoleReadKey() {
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

void ConsoleTextColor(uint8_t colour) {
  if (!host::StdoutIsTerminal()) return;
  // PC colour order to ANSI: blue and red, cyan and brown trade places.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int code = (colour & 8 ? 90 : 30) + kAnsi[colour & 7];
  WriteConsole("\x1b[" + std::to_string(code) + "m");
}

void ConsoleClearScreen() { ClearTerminal(); }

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
