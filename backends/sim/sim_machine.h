// The simulated PC as a library: machine options, the input script, the
// virtual clock, the text console model and the captured output. Used by
// quillmar-sim (SimMain) and by unit tests that run logic in-process.
//
// Virtual time: time passes only while the program waits or polls. One frame
// is 1/60 s; frame k ends at k * 1,000,000 / 60 microseconds (rounded down).
// pc::PcFrameBoundary() moves the clock to the end of the current frame. At
// every frame boundary the script runs: commands are executed in order until
// one takes time (`wait N`, the frames inside `click`). Nothing runs before
// the program's first wait or poll.
//
// The end: when the clock is armed (Options::endAfterScript, set by Reset),
// the program is ended 600 frames after the script is spent (with no script,
// 600 frames after the start): "script ended" on standard error and
// DosHalt(124), so the exit steps run. When not armed (the library's state at
// load and after Release), only a program blocked in ConsoleReadKey with the
// script spent is ended that way, after 600 frames of waiting.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/text_screen.h"

namespace sim {

// ---------------------------------------------------------------- script

struct KeyStroke {
  enum Kind : uint8_t { kCharacter, kExtended, kBreak } kind = kCharacter;
  uint8_t code = 0;  // the character, or the scan code of an extended key
  bool operator==(const KeyStroke&) const = default;
};

enum class CommandKind { kKeys, kPoint, kMove, kPress, kRelease, kWait, kShot, kVram, kDac, kReplace };

struct Command {
  CommandKind kind = CommandKind::kWait;
  int line = 0;                 // line number in the script, from 1
  std::vector<KeyStroke> keys;  // kKeys
  int32_t x = 0, y = 0;         // kPoint (pixels), kMove (mickeys)
  uint16_t button = 0;          // kPress, kRelease: 1 left, 2 right, 4 middle
  uint32_t frames = 0;          // kWait
  std::string file;             // kShot, kVram, kDac; kReplace: a folder
};

struct ScriptError {
  int line = 0;
  std::string message;
};

// A key name of the script (`enter`, `f1`, `ctrl-a`, ...; case does not
// matter) or one character (a code page 437 character written in UTF-8).
bool KeyFromName(std::string_view name, KeyStroke& key);

// Reads a whole script. On success fills commands (a `click` becomes press,
// wait 3, release) and answers true; otherwise answers false with the first
// bad line. Never fails on anything but the text: any bytes are safe.
bool ParseScript(std::string_view text, std::vector<Command>& commands, ScriptError& error);

// Code page 437 <-> UTF-8.
std::string Cp437ToUtf8(uint8_t byte);
// Decodes one UTF-8 character at text[pos] into its code page 437 byte;
// answers the bytes it used, 0 when there is none.
size_t Utf8ToCp437(std::string_view text, size_t pos, uint8_t& byte);
// A decimal integer (optional sign) in [lo, hi], for the script and the
// command line.
bool ParseInteger(std::string_view s, int64_t lo, int64_t hi, int64_t& value);

// --------------------------------------------------------------- machine

struct Options {
  bool mouse = true;
  bool xms = true;
  uint32_t xmsKb = 16384;
  bool vesa = true;
  uint16_t granularityKb = 64;
  uint16_t windowKb = 64;
  uint16_t xResolution = 640;
  bool readOnly = false;
  bool soundDevice = true;
  int driverCode = -1;
  int moduleCode = -1;
  std::string scriptFile;  // "-" standard input; empty: no script
  std::string traceFile;
  std::string audioFile;
  bool textMirror = false;
  bool endAfterScript = true;
  uint32_t framesAfterScript = 600;
};

// Answers 0 and fills options, 1 when --help was asked (help text in
// message), or 2 with a message for a bad command line.
int ParseOptions(int argc, char** argv, Options& options, std::string& message);
const char* HelpText();

// Puts the machine to power-on with the options' configuration: devices,
// clock, text screen, keyboard, no script, console captured into a string,
// the clock armed as options.endAfterScript says. Trace and audio files are
// not opened here (SimMain does that).
void Reset(const Options& options = Options{});
// Back to the library's state at load: unarmed, no script, string capture,
// the machine's configuration as pc::Machine{} has it.
void Release();

// Console output: into a FILE (quillmar-sim: stdout) or, with null, into the
// string that ConsoleOutput answers.
void SetConsoleFile(FILE* file);
const std::string& ConsoleOutput();
void ClearConsoleOutput();

// Queues script commands after those not yet run.
void QueueCommands(const std::vector<Command>& commands);
bool QueueScript(std::string_view text, ScriptError& error);
bool ScriptSpent();

// Lets frames pass as if the program waited for the retrace.
void RunFrames(uint32_t count);
// Lets time pass as ConsoleDelay does.
void PassMicroseconds(uint64_t microseconds);
uint64_t FrameCount();
uint64_t NowMicroseconds();
bool EndedByScript();
// Called at every frame boundary the program lets pass, before that frame's
// script commands run (null: none). For tests that check the machine frame by
// frame.
void SetFrameObserver(void (*observer)());

// The 80 x 25 text screen.
using TextCell = textscreen::Cell;
constexpr int kTextColumns = textscreen::kColumns;
constexpr int kTextRows = textscreen::kRows;
const TextCell& TextAt(int row, int column);
std::string TextRow(int row);  // as UTF-8, trailing blanks dropped
int CursorRow();
int CursorColumn();
uint8_t TextColour();

// The displayed screen, as `vram`, `dac` and `shot` write it.
std::vector<uint8_t> VisibleVram();
std::vector<uint8_t> DacBytes();
// RGB of the displayed screen: 640 x 480 in graphics mode, 640 x 400 (80 x 25
// cells of 8 x 16) in text mode.
void ScreenRgb(std::vector<uint8_t>& rgb, int& width, int& height);
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height);

// What the library needs from the program (kept out of the library so that
// it links before the logic): the whole program, its state reset, and the
// text-mode font (4,096 bytes, 8 x 16 glyphs).
struct Program {
  int (*main)() = nullptr;
  void (*resetState)() = nullptr;
  const uint8_t* textFont = nullptr;
};
void SetTextFont(const uint8_t* font);
// Runs the program on the machine as it is; answers its exit code. Closes
// the sound output at the end.
int RunProgram(const Program& program);

// quillmar-sim: the command line, the run, the exit code.
int SimMain(int argc, char** argv, const Program& program);

}  // namespace sim
