// The Windows reader's standard streams (terminal_win32.cpp). The reader is
// a window program: started from Explorer it has none; started from a
// console it writes to that console (attached to it, while the shell keeps
// reading its keys), and a pipe or a file given for a stream is used as it
// is.
#pragma once
#include <windows.h>

namespace host::win32console {

// The stream for output or errors (null when there is none) and whether it
// is a console.
HANDLE Output(bool errors);
bool IsConsole(HANDLE stream);
// Writes UTF-8 text to a stream (a console gets it as UTF-16); answers
// whether all of it was written.
bool Write(HANDLE stream, const char* bytes, size_t length);

}  // namespace host::win32console
