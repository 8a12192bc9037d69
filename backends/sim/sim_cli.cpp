// quillmar-sim's command line: machine options, the script, trace and audio.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "backends/common/pc.h"
#include "backends/common/run_files.h"
#include "backends/common/text_record.h"
#include "backends/sim/sim_devices.h"
#include "backends/sim/sim_machine.h"

namespace sim {

namespace {

// Turns the command line into an Options value and a parsed script, then runs one program on the
// simulated machine and hands back its exit code. SimMain drives it: ParseOptions fills the
// options, ReadAll and ParseScript produce the commands, and the trace file is opened, all before
// Reset touches the machine, so a bad argument or script ends with 2 and nothing has run. After
// Reset come the console, script, trace, mirror and audio hookups, then RunProgram. The help text
// below is also the reference for the option names and defaults, so it has to change together with
// ParseOptions and Options.
constexpr const char kHelp[] =
    R"(Usage: quillmar-sim [OPTIONS]
Runs the reader on a simulated PC in the current directory (the issue's
files are read and written there). The exit code is the program's.

Output: the text console goes to standard output as plain UTF-8 text (code
page 437 converted); a clear of the text screen writes a form feed on a line
of its own ("\f\n"); the bell is written as BEL (byte 7). Carriage returns
are not written.

Machine options:
  --script FILE        input script (- for standard input)
  --no-mouse           no mouse driver
  --no-xms             no XMS driver
  --xms-kb N           free extended memory in KB (default 16384)
  --no-vesa            the card has no VESA BIOS
  --granularity KB     window granularity of mode 101h (default 64)
  --window-kb KB       window size of mode 101h (default 64)
  --x-resolution N     X resolution the card reports for mode 101h (default 640)
  --read-only          the current directory is write-protected
  --trace FILE         every platform call the program makes, one a line;
                       lines starting with '#' are the script's own actions
  --audio FILE         the sound output as a WAV file, in virtual time
  --no-sound-device    the sound card does not respond
  --text-mirror        each page or menu, when shown, also as UTF-8 text on
                       standard output (a heading line, its lines, an empty
                       line), and a menu's highlighted line when it changes
  --driver-code N      the sound kit's driver loader answers N
  --module-code N      the sound kit's module loader answers N
  --help               this text
Options taking a value also accept --option=VALUE.

Virtual time: time passes only while the program waits or polls. A frame is
1/60 s: a wait for the vertical retrace ends one, every 8 input polls in a
row without a wait let one pass, a delay lets its milliseconds pass, and a
program waiting for a key lets frames pass until one comes. The host's speed
never matters: a script gives the same screens on every machine.

Script: one command per line; blank lines and lines starting with # are
ignored. Commands run at frame boundaries, in order: at each boundary the
script goes on until a command takes time (wait, click). Nothing runs before
the program first waits or polls.
  key K          one key: a character, or enter esc space tab backspace up
                 down left right pgup pgdn home end insert delete f1..f12
                 ctrl-a..ctrl-z ctrl-break (names in any case); in
                 graphics mode with a mouse handler installed, right pgdn
                 space, left pgup, home end, up down, enter, esc backspace
                 act on the mouse as on the host (next page, previous
                 page, first and last page, a row up or down, a left
                 click, a right click) and do not reach the keyboard
  type TEXT      each character of the rest of the line as a key
  point X Y      the mouse moves to pixel X, Y (driver position 4X, Y,
                 clamped to its ranges); the program's handler is called
  move DX DY     the mouse moves by mickeys
  press B        button B (left, right, middle) goes down
  release B      button B goes up
  click B        press B, 3 frames, release B
  wait N         N frames pass before the next command
  shot FILE      the displayed screen as PNG (graphics: 640x480 through the
                 DAC; text mode: the 80x25 text screen in the program's font,
                 640x400)
  vram FILE      the visible 307,200 bytes of video memory
  dac FILE       the 768 bytes of the DAC (6-bit values)
  replace DIR    the issue's data files (quillmar.dt0 to dt6) replaced by
                 those of folder DIR, as a live preview's rebuild does; the
                 program reads them again and draws its view anew
Once the script is spent (with no script, from the start) the program is
ended after 600 more frames: "script ended" on standard error, the program's
exit steps run, exit code 124.

Exit codes of quillmar-sim itself: 2 for a bad command line, a script that
cannot be read, or a bad script line (reported on standard error as
"quillmar-sim: script line N: ..." before anything runs); 124 as above;
otherwise the program's own code.
)";

// Reads the whole input into text and answers false when it cannot be opened or the stream goes
// bad. The name "-" means standard input, which is read to its end before the program starts.
bool ReadAll(const std::string& name, std::string& text) {
  if (name == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  // For an empty file this insertion sets the fail bit on buffer, not on in, so an empty script
  // still answers true with empty text.
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

// The text mirror on standard output, among the console's lines.
void WriteMirror(const std::string& text) {
  // Goes through the same stdout stream as the console copy, so mirrored pages and console text
  // keep the order in which they were written.
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

const char* HelpText() { return kHelp; }

// Walks the arguments from left to right and stops at the first bad one or at --help, so what
// follows is not looked at and options may be partly filled. A repeated option takes its last
// value. The result is 0, 1 or 2 as SimMain expects: 1 carries the help text in message, 2 an
// error line without its newline.
int ParseOptions(int argc, char** argv, Options& options, std::string& message) {
  options = Options{};
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i] ? argv[i] : "";
    std::string value;
    bool hasInlineValue = false;
    size_t eq = arg.find('=');
    // The split is at the first '=', so --trace=a=b gives the value a=b. An argument with a single
    // dash is left whole.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    auto flag = [&](const char* name) {
      if (arg != name) return false;
      return true;
    };
    // Each option that reads value further down has to be named here too. One left out would see
    // an empty value in its branch, and its --option=VALUE form would be refused.
    bool needsValue = arg == "--script" || arg == "--xms-kb" || arg == "--granularity" || arg == "--window-kb" ||
                      arg == "--x-resolution" || arg == "--trace" || arg == "--audio" || arg == "--driver-code" ||
                      arg == "--module-code";
    if (needsValue && !hasInlineValue) {
      if (i + 1 >= argc) {
        message = "quillmar-sim: " + arg + " wants a value";
        return 2;
      }
      // The next argument is taken as it stands, even when it starts with dashes: --script
      // --no-mouse names a script file called --no-mouse. Advancing i keeps the loop from reading
      // it again as an option.
      value = argv[++i];
    } else if (!needsValue && hasInlineValue) {
      message = "quillmar-sim: " + arg + " takes no value";
      return 2;
    }
    int64_t n = 0;
    // Checks value against a range and leaves the result in n, or writes the message. With
    // --granularity 70000 it says that --granularity wants a number from 0 to 65535, not '70000'.
    // The ranges given below fit the fields, so the casts after each call lose nothing.
    auto number = [&](int64_t lo, int64_t hi) {
      if (ParseInteger(value, lo, hi, n)) return true;
      message = "quillmar-sim: " + arg + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not '" + value + "'";
      return false;
    };
    if (flag("--help") || flag("-h")) {
      message = kHelp;
      return 1;
    } else if (flag("--script")) {
      // An empty name is refused because an empty scriptFile means no script to SimMain; --script=
      // would otherwise run without one, unnoticed.
      if (value.empty()) {
        message = "quillmar-sim: --script wants a file name";
        return 2;
      }
      options.scriptFile = value;
    } else if (flag("--no-mouse")) {
      options.mouse = false;
    } else if (flag("--no-xms")) {
      options.xms = false;
    } else if (flag("--xms-kb")) {
      // The upper limit is 4 GB counted in KB, which still fits the 32-bit field.
      if (!number(0, 4194304)) return 2;
      options.xmsKb = static_cast<uint32_t>(n);
    } else if (flag("--no-vesa")) {
      options.vesa = false;
    } else if (flag("--granularity")) {
      if (!number(0, 65535)) return 2;
      options.granularityKb = static_cast<uint16_t>(n);
    } else if (flag("--window-kb")) {
      if (!number(0, 65535)) return 2;
      options.windowKb = static_cast<uint16_t>(n);
    } else if (flag("--x-resolution")) {
      if (!number(0, 65535)) return 2;
      options.xResolution = static_cast<uint16_t>(n);
    } else if (flag("--read-only")) {
      options.readOnly = true;
    } else if (flag("--trace")) {
      // An empty value is accepted here and for --audio; SimMain then opens no such file.
      options.traceFile = value;
    } else if (flag("--audio")) {
      options.audioFile = value;
    } else if (flag("--no-sound-device")) {
      options.soundDevice = false;
    } else if (flag("--text-mirror")) {
      options.textMirror = true;
    } else if (flag("--driver-code")) {
      // Codes start at 0, so the default of -1, meaning no forced answer, cannot be given on the
      // command line. The same holds for --module-code.
      if (!number(0, 65535)) return 2;
      options.driverCode = static_cast<int>(n);
    } else if (flag("--module-code")) {
      if (!number(0, 65535)) return 2;
      options.moduleCode = static_cast<int>(n);
    } else {
      message = "quillmar-sim: unknown argument '" + arg + "' (see --help)";
      return 2;
    }
  }
  return 0;
}

// Connects the pieces in a fixed order and undoes the trace and mirror hookups after the run.
// Failures before the run answer 2; afterwards the answer is whatever RunProgram gives, including
// 124 when a spent script ended the program.
int SimMain(int argc, char** argv, const Program& program) {
  pc::EnsureStandardDescriptors();
  Options options;
  std::string message;
  int parsed = ParseOptions(argc, argv, options, message);
  // Help was asked for, so it is normal output with exit code 0, while a bad command line goes to
  // standard error.
  if (parsed == 1) {
    std::fputs(message.c_str(), stdout);
    return 0;
  }
  if (parsed != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
  }

  // Stays empty without a script. The script then counts as spent from the start, and the armed
  // clock ends the program after 600 frames, 10 seconds of virtual time.
  std::vector<Command> commands;
  if (!options.scriptFile.empty()) {
    std::string text;
    if (!ReadAll(options.scriptFile, text)) {
      std::fprintf(stderr, "quillmar-sim: cannot read the script %s\n", options.scriptFile.c_str());
      return 2;
    }
    ScriptError error;
    // The whole script is parsed before the machine exists, so a mistake in its last line is
    // reported before its first command has any effect.
    if (!ParseScript(text, commands, error)) {
      std::fprintf(stderr, "quillmar-sim: script line %d: %s\n", error.line, error.message.c_str());
      return 2;
    }
  }

  FILE* trace = nullptr;
  if (!options.traceFile.empty()) {
    // Opening with "w" empties an existing file, so this waits until the script has been read and
    // accepted; a bad script leaves an earlier trace as it was.
    trace = std::fopen(options.traceFile.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "quillmar-sim: cannot write the trace %s\n", options.traceFile.c_str());
      return 2;
    }
  }

  // Has to come before the calls below: Reset drops any script and sends the console to the
  // captured string, so a console file or commands set earlier would be lost.
  Reset(options);
  // The menu keeps its DOS name here; work files of runs that were killed
  // are removed.
  pc::RemoveDeadRunFiles(".");
  SetConsoleFile(stdout);
  QueueCommands(commands);
  // The stream stays owned by this function; pc::traceFile borrows it for the length of the run.
  pc::traceFile = trace;
  pc::SetTextMirror(options.textMirror ? WriteMirror : nullptr);
  if (!options.audioFile.empty()) sim::SoundSetWavOutput(options.audioFile.c_str());

  int code = RunProgram(program);

  pc::SetTextMirror(nullptr);
  std::fflush(stdout);
  // Cleared before the file is closed, so that a later pc::Trace has no closed stream to write to.
  pc::traceFile = nullptr;
  if (trace) std::fclose(trace);
  return code;
}

}  // namespace sim
