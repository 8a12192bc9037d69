// DOS: the text console, files, and the end of the program.
//
// What the program relies on:
// - Console text is code page 437. The console keeps a foreground colour
//   (0 black, 15 white); a clear blanks the whole screen in the current
//   colours. Writes appear at once.
// - ConsoleKeyPressed never waits. ConsoleReadKey waits for a key and gives
//   its character; an extended key gives 0, then its scan code at the next
//   read. A pending Ctrl-Break makes ConsoleKeyPressed answer true, and the
//   next ConsoleReadKey empties the keyboard, writes "^C" and a line end, and
//   ends the program with exit code 255 (the exit steps run).
// - ConsoleDelay waits the given milliseconds (mouse events and music go on).
// - Files are named relative to the current directory. Only regular files
//   open (a device, a FIFO or a directory is error 5), and no open waits. Every file call
//   answers a DOS error code: 0 success, 2 file not found, 3 path not found,
//   4 too many open files, 5 access denied (also a read-only file system),
//   101 a write that could not be completed (disk full), 162 any other
//   failure of the host (a hardware failure, to DOS). A read answers 0 and the number of bytes it got;
//   fewer than asked means the end of the file.
// - DosIssueReplaced answers true once after the issue's files were replaced
//   as a whole (a live preview's rebuild), at a moment when no file of the
//   program's is open; the current directory then holds the new files. On a
//   PC it is always false.
// - DosHalt runs the exit steps, last registered first, each at most once,
//   and ends the program with the code. It never returns.
#pragma once
#include <cstddef>
#include <cstdint>

void ConsoleWrite(const uint8_t* text, size_t length);
void ConsoleWriteLine(const uint8_t* text, size_t length);
bool ConsoleKeyPressed();
uint8_t ConsoleReadKey();
void ConsoleTextColor(uint8_t colour);
void ConsoleClearScreen();
void ConsoleDelay(uint16_t milliseconds);

enum DosOpenMode : uint8_t { kDosRead = 0, kDosWrite = 1, kDosReadWrite = 2 };

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle);
// Creates a file for writing; an existing file of that name is replaced
// when the new one is closed (a link of that name is replaced, never
// written through). Until then the old file stays as it was; a new file
// that is never closed (the program ended first) is not kept.
uint16_t DosCreate(const char* name, uint16_t& handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t& got);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count);
uint16_t DosSeek(uint16_t handle, uint32_t position);
uint16_t DosClose(uint16_t handle);
// Removes the name; a link is removed, never its target.
uint16_t DosDelete(const char* name);
// The program then reads the issue's files again.
bool DosIssueReplaced();
// Renames over an existing name atomically (the old name is replaced, a link
// under the new name is replaced, not followed).
uint16_t DosRename(const char* from, const char* to);

// At most 8 exit steps: a ninth stops the program at once with a message on
// the standard error (a mistake of the program's, never of its input).
using ExitStep = void (*)();
void DosAddExitStep(ExitStep step);
[[noreturn]] void DosHalt(uint8_t exitCode);
// Runs the exit steps now (last registered first), for a stop that must put
// the machine back before it writes its message.
void DosRunExitSteps();
// The run-time error stop: the exit steps run first, then the message is
// written to the console as one line, then the program ends with the code.
[[noreturn]] void DosHaltWithMessage(uint8_t exitCode, const uint8_t* message, size_t length);
