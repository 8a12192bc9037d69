// The simulated PC: the virtual clock and the script that runs at its frame
// boundaries, the text console (an 80 x 25 screen model plus a plain-text
// copy of everything written), and the text-mode switch.
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

#include "backends/common/pc.h"
#include "backends/common/pointer_actions.h"
#include "backends/common/text_record.h"
#include "backends/sim/sim_devices.h"
#include "backends/common/text_screen.h"
#include "pc/dos.h"
#include "pc/mouse_driver.h"
#include "pc/program_end.h"
#include "backends/sim/sim_machine.h"
#include "pc/video_bios.h"

namespace sim {

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kFramesPerSecond = 60;

// Everything one run changes in the clock, script and console. Reset replaces it whole, so a new
// field starts from its initial value unless Reset carries it over as it does the font.
struct State {
  // Clock.
  uint64_t frames = 0;  // frame boundaries passed
  uint64_t nowUs = 0;   // virtual time
  bool armed = false;
  // The limit for two counters: framesSinceSpent in an armed run, framesBlockedOnKey in one that
  // is not armed.
  uint32_t framesAfterScript = 600;
  uint64_t framesSinceSpent = 0;
  uint64_t framesBlockedOnKey = 0;
  bool ending = false;
  bool endedByScript = false;
  // Set while the script runs. A mouse handler called by a command may pass frames itself; such a
  // nested boundary moves the clock but must not start the script again.
  bool inBoundary = false;

  // Script.
  std::deque<Command> script;
  uint64_t waitLeft = 0;
  // True at the start because nothing is queued; QueueCommands clears it.
  bool spent = true;

  // Console.
  FILE* consoleFile = nullptr;
  // Collects the output as long as no console file is set.
  std::string captured;
  textscreen::Screen text;

  // Not owned: 16 bytes for each character, which must stay valid while the screen can be drawn.
  const uint8_t* textFont = nullptr;
};

State state;
// Kept outside State, so an observer survives Reset.
void (*frameObserver)() = nullptr;

// Computed from the frame number rather than by adding a rounded frame length, so the error never
// builds up: frames 1, 2 and 3 fall at 16666, 33333 and 50000 microseconds.
uint64_t BoundaryTime(uint64_t frame) { return frame * kMicrosecondsPerSecond / kFramesPerSecond; }

// Virtual time moves on only through here, which keeps the sound in step with the clock.
void PassTime(uint64_t microseconds) {
  if (microseconds == 0) return;
  state.nowUs += microseconds;
  sim::SoundVirtualTimePassed(microseconds);
}

// ------------------------------------------------------------ console

void Emit(std::string_view text) {
  if (state.consoleFile) {
    std::fwrite(text.data(), 1, text.size(), state.consoleFile);
  } else {
    state.captured.append(text);
  }
}

void FlushConsole() {
  if (state.consoleFile) std::fflush(state.consoleFile);
}

void ClearTextScreen() { textscreen::Clear(state.text); }

// One byte written to the console: the screen model as the BIOS teletype
// keeps it, and the plain-text copy.
void PutByte(uint8_t byte) {
  // The screen model gets each byte, the carriage return included. The copy drops that one, so a
  // CR LF pair becomes a single newline there.
  textscreen::Put(state.text, byte);
  switch (byte) {
    case 7: Emit("\a"); return;
    case 8: Emit("\b"); return;
    case 9: Emit("\t"); return;
    case 10: Emit("\n"); return;
    case 13: return;
    default: Emit(Cp437ToUtf8(byte));
  }
}

void ClearWithFormFeed() {
  ClearTextScreen();
  Emit("\f\n");
}

// Makes a quoted form for the trace in printable ASCII: byte 27 becomes \x1B. With length 0 the
// text is not read, so a null pointer is fine then.
std::string Escaped(const uint8_t* text, size_t length) {
  std::string out = "\"";
  char hex[8];
  for (size_t i = 0; i < length; i++) {
    uint8_t b = text[i];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b >= 32 && b < 127) {
      out += static_cast<char>(b);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

// ------------------------------------------------------------- script

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, int line) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in error, so this one test covers it. The run goes on
  // after the message.
  if (!out) std::fprintf(stderr, "quillmar-sim: script line %d: cannot write %s\n", line, path.c_str());
}

void SetButton(uint16_t button, bool down) {
  uint16_t before = pc::mouse.buttons;
  uint16_t after = down ? (before | button) : (before & ~button);
  // Pressing a button already down, or releasing one already up, causes no event.
  if (after == before) return;
  // The new state is stored before the handler is called, since the handler is passed the buttons
  // as they are after the change.
  pc::MouseSetButtonState(after);
  // The driver's event bits: left pressed 2, released 4; right 8, 16;
  // middle 32, 64.
  int index = button == 1 ? 0 : button == 2 ? 1 : 2;
  // Each button's pair of bits lies two places above the one before: releasing the right button
  // gives 4 << 2 = 16, pressing the middle one 2 << 4 = 32.
  uint16_t event = static_cast<uint16_t>((down ? 2 : 4) << (2 * index));
  if (pc::machine.mouse && (pc::mouse.mask & event) && pc::mouse.handler)
    pc::mouse.handler(event, pc::mouse.buttons, pc::mouse.x, pc::mouse.y);
}

void Execute(const Command& c) {
  switch (c.kind) {
    case CommandKind::kKeys:
      for (const KeyStroke& k : c.keys) {
        // A break is a flag, not a key in the buffer, so ConsoleReadKey sees it ahead of keys
        // typed earlier and still unread.
        if (k.kind == KeyStroke::kBreak)
          pc::breakPending = true;
        else if (k.kind == KeyStroke::kExtended)
          pc::TypeExtendedKey(k.code);
        else
          pc::TypeKey(k.code);
      }
      break;
    // The script's column is scaled to the driver's units: x 100 becomes 400, while y is used as
    // it is.
    case CommandKind::kPoint: pc::MouseMoveTo(4 * c.x, c.y); break;
    case CommandKind::kMove: pc::MouseMoveMickeys(c.x, c.y); break;
    case CommandKind::kPress: SetButton(c.button, true); break;
    case CommandKind::kRelease: SetButton(c.button, false); break;
    // Only this command can make RunScript stop before the queue is empty; a wait of 0 does not.
    case CommandKind::kWait: state.waitLeft = c.frames; break;
    case CommandKind::kShot: {
      std::vector<uint8_t> rgb;
      int w = 0, h = 0;
      ScreenRgb(rgb, w, h);
      if (!WritePng(c.file, rgb.data(), w, h))
        std::fprintf(stderr, "quillmar-sim: script line %d: cannot write %s\n", c.line, c.file.c_str());
      break;
    }
    case CommandKind::kVram: WriteBytes(c.file, VisibleVram(), c.line); break;
    case CommandKind::kDac: WriteBytes(c.file, DacBytes(), c.line); break;
  }
}

const char* ButtonName(uint16_t button) { return button == 1 ? "left" : button == 2 ? "right" : "middle"; }

std::string Describe(const Command& c) {
  switch (c.kind) {
    case CommandKind::kKeys: {
      std::string out = "keys";
      char text[16];
      for (const KeyStroke& k : c.keys) {
        if (k.kind == KeyStroke::kBreak)
          std::snprintf(text, sizeof text, " break");
        else if (k.kind == KeyStroke::kExtended)
          std::snprintf(text, sizeof text, " 0,%02Xh", k.code);
        else
          std::snprintf(text, sizeof text, " %u", k.code);
        out += text;
      }
      return out;
    }
    case CommandKind::kPoint: return "point " + std::to_string(c.x) + " " + std::to_string(c.y);
    case CommandKind::kMove: return "move " + std::to_string(c.x) + " " + std::to_string(c.y);
    case CommandKind::kPress: return std::string("press ") + ButtonName(c.button);
    case CommandKind::kRelease: return std::string("release ") + ButtonName(c.button);
    case CommandKind::kWait: return "wait " + std::to_string(c.frames);
    case CommandKind::kShot: return "shot " + c.file;
    case CommandKind::kVram: return "vram " + c.file;
    case CommandKind::kDac: return "dac " + c.file;
  }
  return "";
}

// Runs commands until one takes time or the script is spent.
void RunScript() {
  // After "wait 3" the next two boundaries return here with 2 and 1 left; the third brings the
  // count to 0 and goes on with the script.
  if (state.waitLeft > 0 && --state.waitLeft > 0) return;
  while (!state.script.empty()) {
    // The command leaves the queue before it runs, so one that ends in an exception is not run a
    // second time.
    Command c = std::move(state.script.front());
    state.script.pop_front();
    pc::Trace("# frame %llu, script line %d: %s", static_cast<unsigned long long>(state.frames), c.line,
              Describe(c).c_str());
    Execute(c);
    if (state.waitLeft > 0) return;
  }
  // A wait at the end of the script returns above, so the script counts as spent only once that
  // wait has run out.
  if (!state.spent) {
    state.spent = true;
    state.framesSinceSpent = 0;
  }
}

// Ends the program from inside a frame. The ending flag is set first, so that boundaries passed
// during the halt run no script and cannot end the run again.
[[noreturn]] void EndRun() {
  state.ending = true;
  state.endedByScript = true;
  FlushConsole();
  std::fputs("script ended\n", stderr);
  std::fflush(stderr);
  pc::Trace("# script ended at frame %llu", static_cast<unsigned long long>(state.frames));
  DosHalt(124);
}

void FrameBoundary() {
  // Only the rest of the frame is added: if 10000 microseconds have already passed in the first
  // frame, this adds 6666.
  uint64_t next = BoundaryTime(state.frames + 1);
  PassTime(next - state.nowUs);
  state.frames++;
  pc::machine.frame++;
  // The clock has moved by now, even for a nested boundary or one after the end; only the observer
  // and the script are skipped.
  if (state.ending || state.inBoundary) return;
  if (frameObserver) frameObserver();
  state.inBoundary = true;
  // Taken before the script runs, so the boundary that spends the script is not itself counted
  // among the frames after it.
  bool wasSpent = state.spent && state.waitLeft == 0;
  if (wasSpent) {
    state.framesSinceSpent++;
  } else {
    try {
      RunScript();
    } catch (...) {
      // The program may end by an exception thrown from within a command. Left set, the flag would
      // keep the script from running at later boundaries.
      state.inBoundary = false;
      throw;
    }
  }
  state.inBoundary = false;
  // Comes after the flag is cleared, because EndRun does not return.
  if (wasSpent && state.armed && state.framesSinceSpent >= state.framesAfterScript) EndRun();
}

}  // namespace

// ------------------------------------------------------------ the API

void Reset(const Options& options) {
  pc::machine.mouse = options.mouse;
  pc::machine.xms = options.xms;
  pc::machine.xmsFreeKb = options.xmsKb;
  pc::machine.vesa = options.vesa;
  pc::machine.granularityKb = options.granularityKb;
  pc::machine.windowSizeKb = options.windowKb;
  pc::machine.xResolution = options.xResolution;
  sim::readOnlyDirectory = options.readOnly;
  sim::soundDeviceResponds = options.soundDevice;
  sim::forcedDriverCode = options.driverCode;
  sim::forcedModuleCode = options.moduleCode;
  pc::ResetDevices();

  // The font belongs to the program, not to the run, so it is carried over. The console file is
  // not: after a Reset output is captured again until SetConsoleFile is called, and commands still
  // queued are lost.
  const uint8_t* font = state.textFont;
  state = State{};
  state.textFont = font;
  state.armed = options.endAfterScript;
  state.framesAfterScript = options.framesAfterScript;
  ClearTextScreen();
}

// Puts the simulator back to an idle PC. Reset has written the default options into the machine,
// so the machine is then replaced by a fresh one and its devices reset again.
void Release() {
  Options idle;
  idle.endAfterScript = false;
  Reset(idle);
  pc::machine = pc::Machine{};
  pc::ResetDevices();
}

// The file stays the caller's and is not closed here; null goes back to capturing.
void SetConsoleFile(FILE* file) { state.consoleFile = file; }
const std::string& ConsoleOutput() { return state.captured; }
void ClearConsoleOutput() { state.captured.clear(); }

void QueueCommands(const std::vector<Command>& commands) {
  for (const Command& c : commands) state.script.push_back(c);
  // An empty list must not clear the flag, or a spent script would seem to be running again.
  if (!commands.empty()) state.spent = false;
}

bool QueueScript(std::string_view text, ScriptError& error) {
  std::vector<Command> commands;
  // The whole text is parsed before anything is queued, so an error leaves the queue as it was.
  if (!ParseScript(text, commands, error)) return false;
  QueueCommands(commands);
  return true;
}

bool ScriptSpent() { return state.spent && state.waitLeft == 0; }

void RunFrames(uint32_t count) {
  for (uint32_t i = 0; i < count; i++) pc::PcFrameBoundary();
}

void PassMicroseconds(uint64_t microseconds) {
  // Frames that fall due on the way are passed one by one, so the script runs on time within a
  // delay. From time 0, 20000 microseconds pass the boundary at 16666 and then the remaining 3334.
  uint64_t target = state.nowUs + microseconds;
  while (BoundaryTime(state.frames + 1) <= target) FrameBoundary();
  PassTime(target - state.nowUs);
}

void SetFrameObserver(void (*observer)()) { frameObserver = observer; }

uint64_t FrameCount() { return state.frames; }
uint64_t NowMicroseconds() { return state.nowUs; }
bool EndedByScript() { return state.endedByScript; }

// Gives a reference into the live screen, so later output shows through it. A place off the screen
// gives a shared blank cell.
const TextCell& TextAt(int row, int column) {
  static const TextCell blank{};
  if (row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) return blank;
  return state.text.cells[row][column];
}

std::string TextRow(int row) {
  std::string out;
  if (row < 0 || row >= kTextRows) return out;
  // Trailing spaces and zero characters are cut off, so a blank row gives an empty string.
  int last = kTextColumns - 1;
  const textscreen::Cell* line = state.text.cells[row];
  while (last >= 0 && (line[last].character == ' ' || line[last].character == 0)) last--;
  for (int c = 0; c <= last; c++) out += Cp437ToUtf8(line[c].character);
  return out;
}

int CursorRow() { return state.text.row; }
int CursorColumn() { return state.text.column; }
uint8_t TextColour() { return state.text.colour; }

std::vector<uint8_t> VisibleVram() {
  return std::vector<uint8_t>(pc::machine.vram, pc::machine.vram + pc::kScreenBytes);
}
std::vector<uint8_t> DacBytes() { return std::vector<uint8_t>(pc::machine.dac, pc::machine.dac + 768); }

void ScreenRgb(std::vector<uint8_t>& rgb, int& width, int& height) {
  if (pc::machine.graphics) {
    width = 640;
    height = 480;
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    pc::RenderScreenRgb(rgb.data());
    return;
  }
  // Text mode: each cell 8 x 16 in the program's text font; bright colours
  // (8 to 15) white, the others light grey, on black.
  width = kTextColumns * 8;
  height = kTextRows * 16;
  rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  // Without a font the picture keeps its full 640 x 400 size but stays black.
  if (!state.textFont) return;
  for (int r = 0; r < kTextRows; r++) {
    for (int c = 0; c < kTextColumns; c++) {
      const TextCell& cell = state.text.cells[r][c];
      uint8_t level = (cell.colour & 8) ? 255 : 170;
      const uint8_t* glyph = state.textFont + 16 * cell.character;
      for (int j = 0; j < 16; j++) {
        for (int i = 0; i < 8; i++) {
          // The top bit of a glyph byte is its leftmost pixel.
          if (!(glyph[j] & (0x80 >> i))) continue;
          size_t p = (static_cast<size_t>(r * 16 + j) * width + c * 8 + i) * 3;
          rgb[p] = rgb[p + 1] = rgb[p + 2] = level;
        }
      }
    }
  }
}

void SetTextFont(const uint8_t* font) { state.textFont = font; }

// Runs the program to its end, whether main returns or a ProgramEnd carries the exit code out of
// deeper calls; other exceptions pass through. The ending flag stays set afterwards, so Reset must
// come before another scripted run.
int RunProgram(const Program& program) {
  if (program.textFont) state.textFont = program.textFont;
  if (program.resetState) program.resetState();
  int code = 0;
  try {
    code = program.main ? program.main() : 0;
  } catch (const ProgramEnd& end) {
    code = end.exitCode;
  }
  state.ending = true;  // nothing of the script runs after the program
  FlushConsole();
  sim::SoundCloseOutput();
  return code;
}

}  // namespace sim

// ------------------------------------------------- the platform services

using sim::state;

void pc::PcFrameBoundary() { sim::FrameBoundary(); }

// The simulated PC's display shows every mode; it has no pointer of its own.
bool pc::PcOpenDisplay() { return true; }

void pc::PcMousePositionSet() {}

void BiosSetVideoMode(uint16_t ax) {
  pc::Trace("BiosSetVideoMode %04Xh", ax);
  // Other modes are only traced and leave the screen as it is.
  if (ax != 0x0003) return;
  pc::machine.graphics = false;
  pc::TextRecordClear();
  sim::ClearWithFormFeed();
  sim::FlushConsole();
}

void ConsoleWrite(const uint8_t* text, size_t length) {
  pc::Trace("ConsoleWrite %s", sim::Escaped(text, length).c_str());
  for (size_t i = 0; i < length; i++) sim::PutByte(text[i]);
  sim::FlushConsole();
}

void ConsoleWriteLine(const uint8_t* text, size_t length) {
  // A null text counts as empty whatever its length, so just the line end is written.
  pc::Trace("ConsoleWriteLine %s", sim::Escaped(text, text ? length : 0).c_str());
  if (text)
    for (size_t i = 0; i < length; i++) sim::PutByte(text[i]);
  sim::PutByte(13);
  sim::PutByte(10);
  sim::FlushConsole();
}

bool ConsoleKeyPressed() {
  pc::PcPollTick();
  bool pressed = pc::breakPending || pc::KeyAvailable();
  // Only a hit is traced, so a polling loop does not fill the trace with misses.
  if (pressed) pc::Trace("ConsoleKeyPressed -> 1");
  return pressed;
}

uint8_t ConsoleReadKey() {
  state.framesBlockedOnKey = 0;
  // Keys arrive from the script at frame boundaries, so waiting means passing frames.
  while (!pc::breakPending && !pc::KeyAvailable()) {
    pc::PcFrameBoundary();
    pc::machine.pollsSinceFrame = 0;
    // An armed run is ended by FrameBoundary. Otherwise, with the script spent, no more keys would
    // come from it, so the wait gives up after framesAfterScript boundaries.
    if (!state.armed && !state.ending && sim::ScriptSpent() && ++state.framesBlockedOnKey >= state.framesAfterScript)
      sim::EndRun();
  }
  // A break wins over waiting keys: they are thrown away and the program halts with code 255.
  if (pc::breakPending) {
    pc::Trace("ConsoleReadKey -> break");
    pc::breakPending = false;
    pc::KeyFlush();
    // The machine is put back (text mode first) before "^C" is written.
    static const uint8_t caret[] = {'^', 'C'};
    DosHaltWithMessage(255, caret, 2);
  }
  uint8_t key = pc::KeyPop();
  pc::Trace("ConsoleReadKey -> %u", key);
  return key;
}

void ConsoleTextColor(uint8_t colour) {
  pc::Trace("ConsoleTextColor %u", colour);
  textscreen::SetForeground(state.text, colour);
}

void ConsoleClearScreen() {
  pc::Trace("ConsoleClearScreen");
  sim::ClearWithFormFeed();
  sim::FlushConsole();
}

void ConsoleDelay(uint16_t milliseconds) {
  pc::Trace("ConsoleDelay %u", milliseconds);
  sim::PassMicroseconds(static_cast<uint64_t>(milliseconds) * 1000);
  // Time has passed, so the count of polls starts afresh, as it does after each frame in
  // ConsoleReadKey.
  pc::machine.pollsSinceFrame = 0;
}
