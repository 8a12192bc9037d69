// The simulated PC: text console on standard output, virtual time.
#include <cstdio>

#include "platform/common/pc.h"
#include "platform/dos.h"
#include "platform/video_bios.h"

namespace {
uint64_t framesWaitingForKey = 0;
}

void pc::PcFrameBoundary() { pc::machine.frame++; }

void BiosSetVideoMode(uint16_t ax) {
  pc::Trace("BiosSetVideoMode %04Xh", ax);
  pc::machine.graphics = false;
  std::fputs("\f\n", stdout);
}

void ConsoleWrite(const uint8_t* text, size_t length) {
  std::fwrite(text, 1, length, stdout);
}

void ConsoleWriteLine(const uint8_t* text, size_t length) {
  if (length) std::fwrite(text, 1, length, stdout);
  std::fputc('\n', stdout);
}

// The tick is polled first, so the answer counts a key or break that this poll brings in.
bool ConsoleKeyPressed() {
  pc::PcPollTick();
  return pc::breakPending || pc::KeyAvailable();
}

// Waits by counting virtual frames, without sleeping. The 601st frame in one wait with neither key
// nor break ends the program with code 124, so a script that has run out cannot hang.
uint8_t ConsoleReadKey() {
  while (!pc::breakPending && !pc::KeyAvailable()) {
    pc::PcFrameBoundary();
    if (++framesWaitingForKey > 600) {
      std::fputs("script ended\n", stderr);
      DosHalt(124);
    }
  }
  framesWaitingForKey = 0;
  // A break goes ahead of queued keys: they are dropped, ^C is shown and the program ends with
  // code 255.
  if (pc::breakPending) {
    pc::breakPending = false;
    pc::KeyFlush();
    static const uint8_t caret[] = {0x5E, 0x43};
    ConsoleWriteLine(caret, 2);
    DosHalt(255);
  }
  return pc::KeyPop();
}

void ConsoleTextColor(uint8_t colour) { pc::Trace("ConsoleTextColor %u", colour); }

void ConsoleClearScreen() {
  pc::Trace("ConsoleClearScreen");
  std::fputs("\f\n", stdout);
}

// A delay costs one frame, whatever its length.
void ConsoleDelay(uint16_t milliseconds) {
  pc::Trace("ConsoleDelay %u", milliseconds);
  pc::PcFrameBoundary();
}
