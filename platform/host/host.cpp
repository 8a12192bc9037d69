// The host: the terminal as the text console (the window comes later).
#include <cstdio>

#include "platform/common/pc.h"
#include "platform/dos.h"
#include "platform/video_bios.h"

void pc::PcFrameBoundary() { pc::machine.frame++; }

void BiosSetVideoMode(uint16_t) {
  pc::machine.graphics = false;
  std::fputs("\x1b[2J\x1b[H", stdout);
}
void ConsoleWrite(const uint8_t* text, size_t length) { std::fwrite(text, 1, length, stdout); }
void ConsoleWriteLine(const uint8_t* text, size_t length) {
  if (length) std::fwrite(text, 1, length, stdout);
  std::fputc('\n', stdout);
}
bool ConsoleKeyPressed() { return pc::KeyAvailable(); }
uint8_t ConsoleReadKey() {
  int c = std::getchar();
  if (c == EOF) DosHalt(255);
  return static_cast<uint8_t>(c);
}
void ConsoleTextColor(uint8_t) {}
void ConsoleClearScreen() { std::fputs("\x1b[2J\x1b[H", stdout); }
void ConsoleDelay(uint16_t) {}
