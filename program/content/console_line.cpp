/*
 * Converts the text to a counted string first, because the console call takes bytes and a length.
 */
#include "program/content/console_line.h"

#include "program/content/counted_string.h"
#include "pc/dos.h"

void WriteLine(const char* text) {
  CountedString s = MakeString(text);
  ConsoleWriteLine(s.chars, s.length);
}
