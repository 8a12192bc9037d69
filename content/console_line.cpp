/*
 * Turns a C string into a counted one for the console.
 */
#include "content/console_line.h"

#include "content/counted_string.h"
#include "platform/dos.h"

void WriteLine(const char* text) {
  CountedString s = MakeString(text);
  ConsoleWriteLine(s.chars, s.length);
}
