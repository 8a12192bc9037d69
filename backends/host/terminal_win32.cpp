// The standard streams as the PC's text console on Windows: keys from a pipe
// or a file given as standard input, output to the console the reader was
// started from (ANSI colours through its virtual terminal) or to the pipe or
// file given; Ctrl+C, Ctrl+Break and closing that console as SIGINT and
// SIGTERM are on POSIX. A console's own keys stay the shell's: the reader
// takes its keys from its window (Ctrl+Break there: system_win32.cpp).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "backends/common/pc.h"
#include "backends/common/win32_text.h"
#include "backends/host/host_internal.h"
#include "backends/host/output_queue.h"
#include "backends/host/win32_console.h"

namespace host {

namespace win32console {
namespace {

bool resolved = false;
HANDLE streams[2] = {nullptr, nullptr};  // output, errors

bool Usable(HANDLE h) { return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

void Resolve() {
  if (resolved) return;
  resolved = true;
  streams[0] = GetStdHandle(STD_OUTPUT_HANDLE);
  streams[1] = GetStdHandle(STD_ERROR_HANDLE);
  if (Usable(streams[0]) && Usable(streams[1])) return;
  // Started from a console: its output is ours too.
  HANDLE console = nullptr;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) console = nullptr;
  }
  for (HANDLE& stream : streams)
    if (!Usable(stream)) stream = console;
}

}  // namespace

HANDLE Output(bool errors) {
  Resolve();
  return streams[errors ? 1 : 0];
}

bool IsConsole(HANDLE stream) {
  DWORD mode = 0;
  return stream && GetConsoleMode(stream, &mode);
}

bool Write(HANDLE stream, const char* bytes, size_t length) {
  if (!stream) return false;
  if (IsConsole(stream)) {
    std::wstring text = win32text::Wide(std::string(bytes, length));
    DWORD written = 0;
    return WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
  }
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(stream, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0) return false;
    bytes += written;
    length -= written;
  }
  return true;
}

}  // namespace win32console

namespace {

enum class Input { kNone, kPipe, kFile, kConsole };

Input input = Input::kNone;
HANDLE stdinHandle = nullptr;
bool stdoutTerminal = false;
bool stdinEnded = false;
bool endNoted = false;  // the end of stdin (or its absence) was answered as input once
HANDLE consoleOut = nullptr;
DWORD savedOutputMode = 0;
bool outputModeChanged = false;
volatile LONG breakSignals = 0;
volatile LONG breakTaken = 0;

// Keys read from stdin waiting for room in the keyboard buffer.
std::deque<uint8_t> pendingKeys;

// Standard output's writer for the output queue: a UTF-8 text console gets
// whole sequences, so a write is taken whole; a pipe whose reader has gone
// ends the output.
long WriteStandardOutput(const char* bytes, size_t length) {
  return win32console::Write(win32console::Output(false), bytes, length) ? static_cast<long>(length) : -1;
}

// What is written to standard output goes through here (made at the first
// write, kept to the end of the process).
constexpr size_t kOutputQueueBytes = 64 * 1024;
constexpr auto kDrainAtExit = std::chrono::milliseconds(1000);
OutputQueue* output = nullptr;

// At the end of the process: what is still queued, for at most a second.
void DrainOutput() {
  if (output) output->Drain(kDrainAtExit);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  // The first one is a Ctrl-Break for the program; a second Ctrl+C or
  // Ctrl+Break ends the process as it would by default.
  if (InterlockedExchange(&breakSignals, 1) != 0 && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) {
    TerminalRestore();
    return FALSE;
  }
  // A closed console ends the process when this returns: give the program
  // the few seconds Windows allows to take the break and end.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(4000);
  return TRUE;
}

// Bytes standard input has ready now, without waiting; -1 at its end.
long InputReady() {
  switch (input) {
    case Input::kPipe: {
      DWORD available = 0;
      if (!PeekNamedPipe(stdinHandle, nullptr, 0, nullptr, &available, nullptr)) return -1;
      return static_cast<long>(available);
    }
    case Input::kFile: return 256;
    default: return 0;
  }
}

}  // namespace

void TerminalStart() {
  stdinHandle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!stdinHandle || stdinHandle == INVALID_HANDLE_VALUE) {
    stdinEnded = true;
  } else if (GetConsoleMode(stdinHandle, &mode)) {
    input = Input::kConsole;
  } else {
    switch (GetFileType(stdinHandle)) {
      case FILE_TYPE_PIPE: input = Input::kPipe; break;
      case FILE_TYPE_DISK: input = Input::kFile; break;
      default: stdinEnded = true; break;  // NUL, a device
    }
  }
  consoleOut = win32console::Output(false);
  if (win32console::IsConsole(consoleOut) && GetConsoleMode(consoleOut, &savedOutputMode)) {
    outputModeChanged =
        SetConsoleMode(consoleOut, savedOutputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    stdoutTerminal = outputModeChanged;
  }
  // Handlers registered later run first: the output is written out before
  // the console is put back.
  std::atexit(TerminalRestore);
  std::atexit(DrainOutput);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void TerminalRestore() {
  if (stdoutTerminal) win32console::Write(consoleOut, "\x1b[0m", 4);
  if (outputModeChanged) {
    SetConsoleMode(consoleOut, savedOutputMode);
    outputModeChanged = false;
  }
}

void TerminalWrite(const char* bytes, size_t length) {
  if (!win32console::Output(false)) return;  // started from Explorer: nobody reads it
  if (!output) output = new OutputQueue(WriteStandardOutput, kOutputQueueBytes);
  output->Put(bytes, length);
}

bool TerminalDrainOutput(int milliseconds) { return !output || output->Drain(std::chrono::milliseconds(milliseconds)); }

bool StdoutIsTerminal() { return stdoutTerminal; }

bool StdinIsTerminal() { return input == Input::kConsole; }

bool BreakSignalArrived() { return breakSignals != 0; }

bool TakeBreakSignal() {
  if (breakSignals && !breakTaken) {
    breakTaken = 1;
    return true;
  }
  return false;
}

bool BreakSignalPending() { return breakSignals && !breakTaken; }

bool TerminalPollKeys() {
  bool any = false;
  while (!stdinEnded && (input == Input::kPipe || input == Input::kFile) && pendingKeys.size() < 256) {
    long ready = InputReady();
    if (ready < 0) {
      stdinEnded = true;
      break;
    }
    if (ready == 0) break;
    char buffer[256];
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(ready < 256 ? ready : 256);
    if (!ReadFile(stdinHandle, buffer, want, &n, nullptr) || n == 0) {
      stdinEnded = true;
      break;
    }
    any = true;
    for (DWORD i = 0; i < n; i++) pendingKeys.push_back(static_cast<uint8_t>(buffer[i]));
  }
  // The keys move into the keyboard buffer when it is empty, a few at a
  // time, so none is dropped for want of room.
  if (!pc::KeyAvailable()) {
    for (int moved = 0; moved < 16 && !pendingKeys.empty(); moved++) {
      pc::KeyPush(pendingKeys.front());
      pendingKeys.pop_front();
    }
  }
  // Its end is news once; from then on there is nothing more to read.
  bool endNews = stdinEnded && !endNoted;
  endNoted = stdinEnded;
  return any || endNews;
}

int TerminalInputFd() { return !stdinEnded && (input == Input::kPipe || input == Input::kFile) ? 0 : -1; }

// Windows cannot wait on a pipe together with anything else: standard input
// is looked at every few milliseconds. There is no window connection to
// watch (the window waits through SDL).
void WaitForReadable(int, int terminalFd, int, int64_t nanoseconds) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point end = Clock::now() + std::chrono::nanoseconds(nanoseconds > 0 ? nanoseconds : 0);
  for (;;) {
    if (BreakSignalPending() || (terminalFd >= 0 && InputReady() != 0)) return;
    Clock::time_point now = Clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(end - now, std::chrono::milliseconds(terminalFd >= 0 ? 5 : 50)));
  }
}

bool TerminalKeysWaiting() { return !pendingKeys.empty(); }

bool TerminalInputEnded() { return stdinEnded && pendingKeys.empty(); }

void TerminalFlushKeys() { pendingKeys.clear(); }

}  // namespace host
