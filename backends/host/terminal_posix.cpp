// The terminal as the PC's text console: raw key reads when stdin is a
// terminal, keys from a pipe or file otherwise, and the terminal put back on
// every way out (normal end, stops, signals).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "backends/common/pc.h"
#include "backends/common/pointer_actions.h"
#include "backends/host/host_internal.h"
#include "backends/host/output_queue.h"
#include "backends/host/text_codec.h"

namespace host {
namespace {

bool stdinTerminal = false;
bool stdoutTerminal = false;
bool stdinEnded = false;
bool endNoted = false;  // the end of stdin was answered as input once
struct termios savedTermios;
volatile sig_atomic_t rawApplied = 0;
volatile sig_atomic_t breakSignals = 0;
volatile sig_atomic_t breakTaken = 0;

// Keys read from stdin waiting for room in the keyboard buffer: a character,
// or 0x100 | scan code for an extended key.
std::deque<uint16_t> pendingKeys;
std::string carry;  // an escape or UTF-8 sequence cut off at the end of a read

constexpr uint16_t kExtended = 0x100;
// A key typed on the terminal, not a byte of a pipe or a file: it acts as
// the same key typed in the window does.
constexpr uint16_t kTyped = 0x200;

// A key typed on the terminal into the PC's keyboard, as the window's keys
// go (window_keys.h): the cursor keys, Page Up and Down, Home, End, Enter,
// Esc, Backspace and Space through the pointer actions; the other control
// characters (Tab, Ctrl+letter) straight into the buffer.
void TypeTerminalKey(uint16_t key) {
  uint8_t code = static_cast<uint8_t>(key);
  if (key & kExtended) return pc::TypeExtendedKey(code);
  if (code == 13 || code == 27 || code == 8 || code >= 0x20) return pc::TypeKey(code);
  pc::KeyPush(code);
}

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Standard output's writer for the output queue: waits while the reader
// does not read, gives up when it is gone (EPIPE: SIGPIPE is ignored).
long WriteStandardOutput(const char* bytes, size_t length) {
  for (;;) {
    ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    return -1;
  }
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

void OnBreakSignal(int signal) {
  // The first SIGINT or SIGTERM is a Ctrl-Break for the program; a second
  // one ends the process at once, as the signal would.
  if (breakSignals > 0) {
    TerminalRestore();
    std::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  breakSignals = 1;
}

void OnFatalSignal(int signal) {
  TerminalRestore();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Larger than the parameter of any key ScanForFinal knows.
constexpr int kParameterBeyondKeys = 1000;

uint8_t ScanForFinal(char final, int parameter) {
  switch (final) {
    case 'A': return 0x48;
    case 'B': return 0x50;
    case 'C': return 0x4D;
    case 'D': return 0x4B;
    case 'H': return 0x47;
    case 'F': return 0x4F;
    case 'P': return 0x3B;
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    case '~':
      switch (parameter) {
        case 1:
        case 7: return 0x47;
        case 2: return 0x52;
        case 3: return 0x53;
        case 4:
        case 8: return 0x4F;
        case 5: return 0x49;
        case 6: return 0x51;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<uint8_t>(0x3B + parameter - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<uint8_t>(0x40 + parameter - 17);
        case 23: return 0x85;
        case 24: return 0x86;
        default: return 0;
      }
    default: return 0;
  }
}

// Terminal bytes to PC keys: escape sequences of the cursor and function
// keys become extended keys, DEL (the usual Backspace) becomes 8, UTF-8
// text becomes code page 437.
void ParseTerminalBytes(const std::string& bytes) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    uint8_t c = b[i];
    if (c == 0x1B) {
      if (i + 1 < n && (b[i + 1] == '[' || b[i + 1] == 'O')) {
        size_t j = i + 2;
        if (b[i + 1] == '[' && j < n && b[j] == '[') {  // the Linux console's F1 to F5
          if (j + 1 < n && b[j + 1] >= 'A' && b[j + 1] <= 'E') {
            pendingKeys.push_back(static_cast<uint16_t>(kExtended | (0x3B + b[j + 1] - 'A')));
            i = j + 2;
            continue;
          }
        }
        // The first parameter, held at a value no key has (so a long one is
        // no key and never overflows).
        int parameter = 0;
        bool firstDone = false;
        while (j < n && b[j] >= 0x20 && b[j] <= 0x3F) {
          if (b[j] >= '0' && b[j] <= '9' && !firstDone)
            parameter = std::min(parameter * 10 + (b[j] - '0'), kParameterBeyondKeys);
          if (b[j] == ';') firstDone = true;
          j++;
        }
        if (j < n) {
          uint8_t scan = ScanForFinal(static_cast<char>(b[j]), parameter);
          if (scan) pendingKeys.push_back(static_cast<uint16_t>(kExtended | scan));
          i = j + 1;
          continue;
        }
      }
      pendingKeys.push_back(27);
      i++;
      continue;
    }
    if (c == 0x7F) {
      pendingKeys.push_back(8);
      i++;
      continue;
    }
    if (c < 0x80) {
      pendingKeys.push_back(c);
      i++;
      continue;
    }
    char32_t code;
    size_t used = DecodeUtf8(b + i, n - i, code);
    if (used == 0) {
      carry.assign(bytes, i, std::string::npos);
      return;
    }
    int pcChar = TypedToCp437(code);
    if (pcChar > 0) pendingKeys.push_back(static_cast<uint16_t>(pcChar));
    i += used;
  }
}

}  // namespace

void TerminalStart() {
  stdinTerminal = isatty(STDIN_FILENO) == 1;
  stdoutTerminal = isatty(STDOUT_FILENO) == 1;
  if (stdinTerminal && tcgetattr(STDIN_FILENO, &savedTermios) == 0) {
    struct termios raw = savedTermios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawApplied = 1;
  }
  // Handlers registered later run first: the output is written out before
  // the terminal is put back.
  std::atexit(TerminalRestore);
  std::atexit(DrainOutput);
  Install(SIGINT, OnBreakSignal);
  Install(SIGTERM, OnBreakSignal);
  for (int s : {SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) Install(s, OnFatalSignal);
  // A reader of standard output that goes away (a closed pipe) ends the
  // output, not the program.
  Install(SIGPIPE, SIG_IGN);
}

void TerminalRestore() {
  if (rawApplied) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    rawApplied = 0;
  }
  if (stdoutTerminal) WriteAll(STDOUT_FILENO, "\x1b[0m", 4);
}

void TerminalWrite(const char* bytes, size_t length) {
  if (!output) output = new OutputQueue(WriteStandardOutput, kOutputQueueBytes);
  output->Put(bytes, length);
}

bool TerminalDrainOutput(int milliseconds) { return !output || output->Drain(std::chrono::milliseconds(milliseconds)); }

bool StdoutIsTerminal() { return stdoutTerminal; }

bool BreakSignalArrived() { return breakSignals != 0; }

bool TakeBreakSignal() {
  if (breakSignals && !breakTaken) {
    breakTaken = 1;
    return true;
  }
  return false;
}

bool TerminalPollKeys() {
  bool any = false;
  while (!stdinEnded && pendingKeys.size() < 256) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (p.revents & POLLNVAL) {
      stdinEnded = true;
      break;
    }
    char buffer[256];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      stdinEnded = true;
      break;
    }
    if (n == 0) {
      stdinEnded = true;
      break;
    }
    any = true;
    if (stdinTerminal) {
      std::string bytes;
      bytes.swap(carry);
      bytes.append(buffer, static_cast<size_t>(n));
      size_t first = pendingKeys.size();
      ParseTerminalBytes(bytes);
      for (size_t i = first; i < pendingKeys.size(); i++) pendingKeys[i] |= kTyped;
    } else {
      for (ssize_t i = 0; i < n; i++) pendingKeys.push_back(static_cast<uint8_t>(buffer[i]));
    }
  }
  // The keys move into the keyboard buffer when it is empty, a few at a
  // time, so none is dropped for want of room.
  if (!pc::KeyAvailable()) {
    for (int moved = 0; moved < 16 && !pendingKeys.empty(); moved++) {
      uint16_t key = pendingKeys.front();
      pendingKeys.pop_front();
      if (key & kTyped) {
        TypeTerminalKey(key);
      } else if (key & kExtended) {
        pc::KeyPushExtended(static_cast<uint8_t>(key));
      } else {
        pc::KeyPush(static_cast<uint8_t>(key));
      }
    }
  }
  // Its end is news once; from then on there is nothing more to read.
  bool endNews = stdinEnded && !endNoted;
  endNoted = stdinEnded;
  return any || endNews;
}

int TerminalInputFd() { return stdinEnded ? -1 : STDIN_FILENO; }

void WaitForReadable(int windowFd, int terminalFd, int wakeFd, int64_t nanoseconds) {
  struct pollfd fds[3];
  nfds_t n = 0;
  if (windowFd >= 0) fds[n++] = {windowFd, POLLIN, 0};
  if (terminalFd >= 0) fds[n++] = {terminalFd, POLLIN, 0};
  if (wakeFd >= 0) fds[n++] = {wakeFd, POLLIN, 0};
  if (nanoseconds < 0) nanoseconds = 0;
  struct timespec timeout = {static_cast<time_t>(nanoseconds / 1'000'000'000),
                             static_cast<long>(nanoseconds % 1'000'000'000)};
  // EINTR (a signal) and a timeout alike end the wait.
  ppoll(fds, n, &timeout, nullptr);
}

bool TerminalKeysWaiting() { return !pendingKeys.empty(); }

bool BreakSignalPending() { return breakSignals && !breakTaken; }

bool TerminalInputEnded() { return stdinEnded && pendingKeys.empty(); }

bool StdinIsTerminal() { return stdinTerminal; }

void TerminalFlushKeys() {
  pendingKeys.clear();
  carry.clear();
}

}  // namespace host
