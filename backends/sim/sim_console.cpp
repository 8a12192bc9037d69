// The simulated PC's text console: an 80 x 25 screen model as the BIOS
// teletype keeps it, a plain-text copy of everything written (into a file or
// a string), the keyboard read that waits in virtual time, the text-mode
// switch, and the screens as tests and the script's shots read them.
#include <cstdio>
#include <string>

#include "backends/common/pc.h"
#include "backends/common/text_record.h"
#include "backends/sim/sim_state.h"
#include "pc/dos.h"
#include "pc/program_end.h"
#include "pc/video_bios.h"

namespace sim {

namespace {

// Keeps two views of what the program prints: a screen model that is updated byte by byte, and a
// UTF-8 copy that goes to the console file if one is set, otherwise to a string. The write calls
// feed both through PutByte, and a clear resets the model and puts a form feed in the copy. Key
// reads wait by letting frame boundaries pass, which is where script commands run. The row, cell
// and pixel readers look at the model, not at the copy.
void Emit(std::string_view text) {
  if (state.consoleFile) {
    std::fwrite(text.data(), 1, text.size(), state.consoleFile);
  } else {
    state.captured.append(text);
  }
}

// One byte written to the console: the screen model as the BIOS teletype
// keeps it, and the plain-text copy.
void PutByte(uint8_t byte) {
  // The model gets each byte, carriage returns included, because they move its cursor; the switch
  // below decides just what the copy receives.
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

// Makes a quoted form that fits on one trace line: the bytes A, " and 13 become "A\"\x0D". With
// length 0 the pointer is not read, which ConsoleWriteLine relies on for null text.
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

}  // namespace

void FlushConsole() {
  if (state.consoleFile) std::fflush(state.consoleFile);
}

void ClearTextScreen() { textscreen::Clear(state.text); }

// The file is borrowed, not closed here. Text already captured stays in the string and is not
// copied into the file.
void SetConsoleFile(FILE* file) { state.consoleFile = file; }
const std::string& ConsoleOutput() { return state.captured; }
void ClearConsoleOutput() { state.captured.clear(); }

// A position off the screen answers a static blank cell, so the reference is valid for any
// arguments. On the screen it refers to the live cell, which later writes change.
const TextCell& TextAt(int row, int column) {
  static const TextCell blank{};
  if (row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) return blank;
  return state.text.cells[row][column];
}

std::string TextRow(int row) {
  std::string out;
  if (row < 0 || row >= kTextRows) return out;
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
    // The buffer gets its full size first, since the renderer writes through a bare pointer.
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    pc::RenderScreenRgb(rgb.data());
    return;
  }
  // Text mode: each cell 8 x 16 in the program's text font; bright colours
  // (8 to 15) white, the others light grey, on black.
  width = kTextColumns * 8;
  height = kTextRows * 16;
  rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  // Without a font the picture keeps its size and stays black.
  if (!state.textFont) return;
  for (int r = 0; r < kTextRows; r++) {
    for (int c = 0; c < kTextColumns; c++) {
      const TextCell& cell = state.text.cells[r][c];
      // Bit 3 marks the bright half: colour 12 gives 255, colour 7 gives 170.
      uint8_t level = (cell.colour & 8) ? 255 : 170;
      const uint8_t* glyph = state.textFont + 16 * cell.character;
      for (int j = 0; j < 16; j++) {
        for (int i = 0; i < 8; i++) {
          // The top bit of a glyph byte is the leftmost pixel.
          if (!(glyph[j] & (0x80 >> i))) continue;
          // Three bytes a pixel, row by row: r 1, c 2, j 3, i 4 is pixel (20, 19), so p = (19 *
          // 640 + 20) * 3 = 36540.
          size_t p = (static_cast<size_t>(r * 16 + j) * width + c * 8 + i) * 3;
          rgb[p] = rgb[p + 1] = rgb[p + 2] = level;
        }
      }
    }
  }
}

}  // namespace sim

using sim::state;

void BiosSetVideoMode(uint16_t ax) {
  pc::Trace("BiosSetVideoMode %04Xh", ax);
  // Other modes are traced and change nothing here.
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
  pc::Trace("ConsoleWriteLine %s", sim::Escaped(text, text ? length : 0).c_str());
  if (text)
    for (size_t i = 0; i < length; i++) sim::PutByte(text[i]);
  // The carriage return reaches the model alone; the copy gets a single newline. Null text still
  // ends the line.
  sim::PutByte(13);
  sim::PutByte(10);
  sim::FlushConsole();
}

bool ConsoleKeyPressed() {
  pc::PcPollTick();
  // A pending break counts as a key, so a program that polls first goes on to ConsoleReadKey,
  // where the break is handled. Polls that find nothing are not traced.
  bool pressed = pc::breakPending || pc::KeyAvailable();
  if (pressed) pc::Trace("ConsoleKeyPressed -> 1");
  return pressed;
}

uint8_t ConsoleReadKey() {
  state.framesBlockedOnKey = 0;
  while (!pc::breakPending && !pc::KeyAvailable()) {
    pc::PcFrameBoundary();
    pc::machine.pollsSinceFrame = 0;
    // The limit for an unarmed clock; an armed one is ended inside the frame boundary. The count
    // goes up just while the script is spent, and starts again with each read.
    if (!state.armed && !state.ending && sim::ScriptSpent() && ++state.framesBlockedOnKey >= state.framesAfterScript)
      sim::EndRun();
  }
  if (pc::breakPending) {
    pc::Trace("ConsoleReadKey -> break");
    // The break is taken before queued keys. The flag and the keys are cleared before halting, so
    // the exit steps do not meet them again.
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
  // From time 0 a delay of 20 ms passes the boundary at 16,666 microseconds, where script commands
  // may run, then the remaining 3,334.
  sim::PassMicroseconds(static_cast<uint64_t>(milliseconds) * 1000);
  pc::machine.pollsSinceFrame = 0;
}
