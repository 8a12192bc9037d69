/*
 * Returns to text mode before printing, then halts with the caller's exit code; a full message
 * loses its bell.
 */
#include "program/content/fatal.h"

#include "pc/dos.h"
#include "pc/video_bios.h"

bool GraphicsScreenUp = false;

void ResetFatalState() { GraphicsScreenUp = false; }

void FatalError(const CountedString& message, uint8_t exitCode) {
  BiosSetVideoMode(0x0003);
  GraphicsScreenUp = false;
  CountedString line = message;
  AppendChar(line, 7);
  ConsoleWriteLine(line.chars, line.length);
  DosHalt(exitCode);
}
