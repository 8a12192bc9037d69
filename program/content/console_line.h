// A line of text to the console: the sound prompts and the closing screen.
#pragma once

// Writes the C text (cut at 255 characters) and a line end.
void WriteLine(const char* text);
