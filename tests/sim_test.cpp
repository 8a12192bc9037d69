// The simulated PC: the script reader, the virtual clock, the console model,
// the scripted end, and quillmar-sim run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/mouse_driver.h"
#include "backends/sim/sim_program.h"
#include "pc/vga_ports.h"
#include "pc/video_bios.h"
#include "pc/xms_driver.h"
#include "backends/common/sound_output.h"
#include "sim_run.h"
#include "test_support.h"
#include "backends/sim/sim_devices.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;

namespace {

using sim::Command;
using sim::CommandKind;
using sim::KeyStroke;

// The code is a code page 437 byte, not UTF-8: é is Char(0x82).
KeyStroke Char(uint8_t c) { return KeyStroke{KeyStroke::kCharacter, c}; }
// The code is a scan code. A program reads such a key as two bytes, first 0 and then the scan
// code, as the bands of PaintingProgram show.
KeyStroke Ext(uint8_t s) { return KeyStroke{KeyStroke::kExtended, s}; }

// Every in-process test starts from a fresh machine and leaves the library
// as other tests expect it (unarmed, console captured).
class Sim : public ::testing::Test {
 protected:
  void SetUp() override { sim::Reset(); }
  void TearDown() override { sim::Release(); }

  // ASSERT_TRUE returns from the function it stands in, so this helper has to be void. A script
  // that does not parse fails the test with the script's line and message.
  void Queue(const char* script) {
    sim::ScriptError error;
    ASSERT_TRUE(sim::QueueScript(script, error)) << error.line << ": " << error.message;
  }

  // Runs a test's own main under the simulated PC and returns its end code, 3 after DosHalt(3) for
  // example. The copy keeps the other settings of TheProgram, and resetState is emptied so that no
  // reset step of the real program runs.
  static int Run(int (*main)()) {
    sim::Program program = sim::TheProgram();
    program.main = main;
    program.resetState = nullptr;
    return sim::RunProgram(program);
  }
};

// The bytes go out as code page 437, so "\x82" prints é. The length comes from strlen, so a zero
// byte cannot be written this way.
void Write(const char* text) { ConsoleWrite(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }
void WriteLine(const char* text) { ConsoleWriteLine(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

// Takes the waiting keys out of the queue, so each check sees just the keys that came since the
// one before.
std::vector<uint8_t> Keys() {
  std::vector<uint8_t> keys;
  while (pc::KeyAvailable()) keys.push_back(pc::KeyPop());
  return keys;
}

}  // namespace

// ------------------------------------------------------------ key names

TEST(SimKeys, NamesCharactersAndControlKeys) {
  // Names of keys ignore case ("ESC", "F10"), but a single character keeps it: "a" and "A" are
  // different keys. A control letter gives its place in the alphabet, from 1 for ctrl-a to 26 for
  // ctrl-z.
  struct Case {
    const char* name;
    KeyStroke key;
  } cases[] = {
      {"enter", Char(13)},
      {"ESC", Char(27)},
      {"backspace", Char(8)},
      {"tab", Char(9)},
      {"space", Char(32)},
      {"up", Ext(0x48)},
      {"down", Ext(0x50)},
      {"left", Ext(0x4B)},
      {"right", Ext(0x4D)},
      {"pgup", Ext(0x49)},
      {"pgdn", Ext(0x51)},
      {"home", Ext(0x47)},
      {"end", Ext(0x4F)},
      {"f1", Ext(0x3B)},
      {"F10", Ext(0x44)},
      {"f11", Ext(0x85)},
      {"f12", Ext(0x86)},
      {"ctrl-a", Char(1)},
      {"Ctrl-Z", Char(26)},
      {"a", Char('a')},
      {"A", Char('A')},
      {"7", Char('7')},
      {"#", Char('#')},
      {"\xC3\xA9", Char(0x82)},      // é
      {"\xE2\x96\x88", Char(0xDB)},  // full block
      {"ctrl-break", KeyStroke{KeyStroke::kBreak, 0}},
  };
  for (const Case& c : cases) {
    KeyStroke key;
    ASSERT_TRUE(sim::KeyFromName(c.name, key)) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
  // The function keys are consecutive scan codes up to f10.
  for (int f = 1; f <= 10; f++) {
    KeyStroke key;
    ASSERT_TRUE(sim::KeyFromName("f" + std::to_string(f), key));
    // With 0x3A + f, f1 is 0x3B and f10 is 0x44. f11 and f12 do not follow on: they are 0x85 and
    // 0x86, so the table above checks them by themselves.
    EXPECT_EQ(key, Ext(static_cast<uint8_t>(0x3A + f)));
  }
  // Near misses: function keys outside 1 to 12, ctrl with something other than one letter, more
  // than one character without a name, and UTF-8 sequences cut short ("\xC3" lacks its second
  // byte, "\xE2\x82" its third).
  for (const char* bad : {"", "f13", "f0", "ctrl-1", "ctrl-", "ctrl-aa", "ab", "enterx", "\xC3", "\xE2\x82"}) {
    KeyStroke key;
    EXPECT_FALSE(sim::KeyFromName(bad, key)) << bad;
  }
}

TEST(SimKeys, CodePage437RoundTrip) {
  for (int b = 1; b < 256; b++) {
    std::string utf8 = sim::Cp437ToUtf8(static_cast<uint8_t>(b));
    uint8_t back = 0;
    // Utf8ToCp437 returns how many bytes it used, which must be the whole string: 3 for C4h, whose
    // UTF-8 form is E2 94 80.
    ASSERT_EQ(sim::Utf8ToCp437(utf8, 0, back), utf8.size()) << b;
    // Control bytes come back as themselves when written as ASCII; their
    // pictographs map to them too, except the bullet (07h), typed as F9h.
    if (b != 7) {
      EXPECT_EQ(back, b) << b;
    }
  }
  // Fixed values are needed beside the round trip, which would also pass if two characters were
  // swapped in both directions.
  EXPECT_EQ(sim::Cp437ToUtf8(0xC4), "\xE2\x94\x80");
  EXPECT_EQ(sim::Cp437ToUtf8('A'), "A");
}

// --------------------------------------------------------- the reader

TEST(SimScript, EachCommand) {
  const char* text =
      "# a comment\n"
      "\n"
      "  key enter  \n"
      "type Hi there\n"
      "point 100 -5\n"
      "move -3 4\n"
      "press left\n"
      "release right\r\n"
      "click middle\n"
      "wait 12\n"
      "shot a b.png\n"
      "vram v.bin\n"
      "dac d.bin\n";
  std::vector<Command> commands;
  sim::ScriptError error;
  ASSERT_TRUE(sim::ParseScript(text, commands, error)) << error.line << ": " << error.message;
  ASSERT_EQ(commands.size(), 13u);
  EXPECT_EQ(commands[0].kind, CommandKind::kKeys);
  EXPECT_EQ(commands[0].line, 3);
  EXPECT_EQ(commands[0].keys, std::vector<KeyStroke>{Char(13)});
  std::vector<KeyStroke> typed;
  for (char c : std::string("Hi there")) typed.push_back(Char(static_cast<uint8_t>(c)));
  // A type line is one command with a keystroke for each character, the space included.
  EXPECT_EQ(commands[1].keys, typed);
  EXPECT_EQ(commands[2].kind, CommandKind::kPoint);
  EXPECT_EQ(commands[2].x, 100);
  EXPECT_EQ(commands[2].y, -5);
  EXPECT_EQ(commands[3].kind, CommandKind::kMove);
  EXPECT_EQ(commands[3].x, -3);
  EXPECT_EQ(commands[4].kind, CommandKind::kPress);
  // Buttons are bits, not numbers in a row: left is 1, right 2 and middle 4.
  EXPECT_EQ(commands[4].button, 1);
  EXPECT_EQ(commands[5].kind, CommandKind::kRelease);
  EXPECT_EQ(commands[5].button, 2);
  // A click is press, three frames, release, all of its line.
  EXPECT_EQ(commands[6].kind, CommandKind::kPress);
  EXPECT_EQ(commands[7].kind, CommandKind::kWait);
  EXPECT_EQ(commands[7].frames, 3u);
  EXPECT_EQ(commands[8].kind, CommandKind::kRelease);
  EXPECT_EQ(commands[8].button, 4);
  EXPECT_EQ(commands[8].line, 9);
  EXPECT_EQ(commands[9].frames, 12u);
  EXPECT_EQ(commands[10].kind, CommandKind::kShot);
  // The file name is the rest of the line, so it may hold spaces.
  EXPECT_EQ(commands[10].file, "a b.png");
  EXPECT_EQ(commands[11].kind, CommandKind::kVram);
  EXPECT_EQ(commands[12].kind, CommandKind::kDac);
  EXPECT_EQ(commands[12].line, 13);
}

TEST(SimScript, BadLinesAreReportedWithTheirNumber) {
  struct Case {
    // A std::string, not a char pointer, because the last case holds a zero byte. Its length of 12
    // is given by hand: six bytes for "key a" with its newline and six for the damaged second
    // line.
    std::string text;
    int line;
  } cases[] = {
      {"jump 3\n", 1},
      {"# ok\n\nkey\n", 3},
      {"key enter\nkey f13\n", 2},
      {"key a b\n", 1},
      {"type\n", 1},
      {"point 1\n", 1},
      {"point 1 2 3\n", 1},
      {"point x 2\n", 1},
      {"point 99999999999999999999 0\n", 1},
      {"move 1 2000001\n", 1},
      {"press\n", 1},
      {"press thumb\n", 1},
      {"click left right\n", 1},
      {"wait\n", 1},
      {"wait -1\n", 1},
      {"wait 1.5\n", 1},
      {"wait 100000001\n", 1},
      {"shot\n", 1},
      {"wait 1\nvram   \n", 2},
      {"key enter\nkey \xFF\n", 2},
      {"type caf\xC3\n", 1},
      {std::string("key a\nkey\0b\n", 12), 2},
  };
  for (const Case& c : cases) {
    std::vector<Command> commands;
    sim::ScriptError error;
    EXPECT_FALSE(sim::ParseScript(c.text, commands, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_FALSE(error.message.empty());
    // One bad line refuses the whole script. In "key enter\nkey f13\n" the first line is good, yet
    // no command is handed out, so half a script cannot run.
    EXPECT_TRUE(commands.empty());
  }
}

TEST(SimScript, AnyBytesAreSafe) {
  // Random bytes and random damage to a good script: the reader answers,
  // and a reported line is one of the text's lines.
  const std::string good = "key enter\ntype abc\npoint 1 2\nclick left\nwait 3\nshot x.png\n# c\n";
  // The fixed seed makes the sequence the same on each run, so a failing round can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; round++) {
    std::string text;
    // Even rounds use up to 199 random bytes. Odd rounds overwrite up to four bytes of the good
    // script, which gets past the command names and into the arguments more often.
    if (round % 2 == 0) {
      text.resize(random() % 200);
      for (char& c : text) c = static_cast<char>(random() % 256);
    } else {
      text = good;
      for (int k = 0; k < 4; k++) text[random() % text.size()] = static_cast<char>(random() % 256);
    }
    std::vector<Command> commands;
    sim::ScriptError error;
    if (!sim::ParseScript(text, commands, error)) {
      // Starts at 1 because the text after the last newline counts as a line too: two newlines
      // allow line numbers up to 3.
      int lines = 1;
      for (char c : text) lines += c == '\n';
      EXPECT_GE(error.line, 1);
      EXPECT_LE(error.line, lines);
    }
  }
}

// ------------------------------------------------------------ the clock

TEST_F(Sim, CommandsRunAtFrameBoundariesUntilOneTakesTime) {
  // Boundary 1 runs "key a", and "wait 2" puts the next commands at boundary 3. "wait 0" takes no
  // time, so b, c, d and the press all come there. The click holds the button for three frames, so
  // its release and the e come at boundary 6.
  Queue("key a\nwait 2\nkey b\nkey c\nwait 0\nkey d\nclick left\nkey e\n");
  EXPECT_TRUE(Keys().empty());  // nothing before the first boundary
  sim::RunFrames(1);
  EXPECT_EQ(Keys(), std::vector<uint8_t>{'a'});
  sim::RunFrames(1);
  EXPECT_TRUE(Keys().empty());
  sim::RunFrames(1);  // the third boundary: two frames after the wait
  EXPECT_EQ(Keys(), (std::vector<uint8_t>{'b', 'c', 'd'}));
  EXPECT_EQ(pc::mouse.buttons, 1);
  sim::RunFrames(2);
  EXPECT_EQ(pc::mouse.buttons, 1);
  EXPECT_FALSE(sim::ScriptSpent());
  sim::RunFrames(1);
  EXPECT_EQ(pc::mouse.buttons, 0);
  EXPECT_EQ(Keys(), std::vector<uint8_t>{'e'});
  EXPECT_TRUE(sim::ScriptSpent());
}

TEST_F(Sim, FramesAndDelaysAreVirtualTime) {
  sim::RunFrames(3);
  EXPECT_EQ(sim::FrameCount(), 3u);
  // A frame is a sixtieth of a second, so three are 50000 microseconds.
  EXPECT_EQ(sim::NowMicroseconds(), 50000u);
  ConsoleDelay(40);  // crosses the frames that end at 66666 and 83333
  EXPECT_EQ(sim::NowMicroseconds(), 90000u);
  EXPECT_EQ(sim::FrameCount(), 5u);
  // A retrace read outside a retrace ends the current frame (at 100000).
  EXPECT_EQ(VgaPortIn(0x3DA) & 8, 8);
  EXPECT_EQ(VgaPortIn(0x3DA) & 8, 0);
  EXPECT_EQ(sim::FrameCount(), 6u);
  EXPECT_EQ(sim::NowMicroseconds(), 100000u);
  // Eight polls without a wait are one frame.
  for (int i = 0; i < 16; i++) ConsoleKeyPressed();
  EXPECT_EQ(sim::FrameCount(), 8u);
  sim::RunFrames(52);
  // 8 + 52 makes 60 frames. Adding a rounded 16666 for each would give 999960, so the rounding
  // must not pile up.
  EXPECT_EQ(sim::NowMicroseconds(), 1000000u);  // 60 frames are one second exactly
}

TEST_F(Sim, MouseCommandsMoveTheDriverAndCallTheHandler) {
  // Static because the handler below captures nothing and can reach it no other way. It outlives
  // the test body, hence the clear().
  static std::vector<std::vector<uint16_t>> calls;
  calls.clear();
  ASSERT_EQ(MouseReset(), 0xFFFF);
  MouseSetHorizontalRange(0, 1000);
  MouseSetVerticalRange(10, 400);
  // The mask picks the events that call the handler, and the same bits come back as its first
  // argument: 1 for a move, 2 for left pressed, 4 for left released.
  MouseSwapHandler(1 | 2 | 4, [](uint16_t e, uint16_t b, uint16_t x, uint16_t y) { calls.push_back({e, b, x, y}); });
  Queue("point 100 5\npoint 400 500\npress left\nrelease left\npress right\n");
  sim::RunFrames(1);
  ASSERT_EQ(calls.size(), 4u);
  // The handler gets driver coordinates, not the script's: an x of 100 arrives as 400.
  EXPECT_EQ(calls[0], (std::vector<uint16_t>{1, 0, 400, 10}));    // clamped to the vertical range
  EXPECT_EQ(calls[1], (std::vector<uint16_t>{1, 0, 1000, 400}));  // clamped on both axes
  EXPECT_EQ(calls[2], (std::vector<uint16_t>{2, 1, 1000, 400}));  // left pressed
  EXPECT_EQ(calls[3], (std::vector<uint16_t>{4, 0, 1000, 400}));  // left released
  EXPECT_EQ(MouseButtons(), 2);  // the right button's event is not in the mask, its state is
  // With 8 on both axes a step of the move is one unit, so 1000 - 10 gives 990 and 400 - 20 gives
  // 380.
  MouseSetMickeyRatio(8, 8);
  Queue("move -10 -20\n");
  sim::RunFrames(1);
  EXPECT_EQ(pc::mouse.x, 990);
  EXPECT_EQ(pc::mouse.y, 380);
}

// --------------------------------------------------------- the console

TEST_F(Sim, ConsoleKeepsTheTextScreenAndAPlainCopy) {
  WriteLine("Hello");
  ConsoleTextColor(15);
  Write("\x82t\x82\a");
  // The plain copy is UTF-8, so byte 82h becomes C3 A9. The bell is kept here although it leaves
  // no mark on the screen.
  EXPECT_EQ(sim::ConsoleOutput(), "Hello\n\xC3\xA9t\xC3\xA9\a");
  EXPECT_EQ(sim::TextRow(0), "Hello");
  EXPECT_EQ(sim::TextRow(1), "\xC3\xA9t\xC3\xA9");
  // A colour belongs to the cells written after it was set: "Hello" keeps 7 and the second row has
  // 15.
  EXPECT_EQ(sim::TextAt(0, 0).colour, 7);
  EXPECT_EQ(sim::TextAt(1, 0).colour, 15);
  EXPECT_EQ(sim::CursorColumn(), 3);  // the bell takes no cell

  // A long line wraps at 80 columns; the 26th line scrolls the screen.
  sim::ClearConsoleOutput();
  ConsoleClearScreen();
  EXPECT_EQ(sim::ConsoleOutput(), "\f\n");
  EXPECT_EQ(sim::TextRow(0), "");
  WriteLine(std::string(85, 'x').c_str());
  EXPECT_EQ(sim::TextRow(0), std::string(80, 'x'));
  EXPECT_EQ(sim::TextRow(1), "xxxxx");
  for (int i = 0; i < 23; i++) WriteLine(("line " + std::to_string(i)).c_str());
  EXPECT_EQ(sim::TextRow(0), "xxxxx");
  EXPECT_EQ(sim::TextRow(1), "line 0");
  EXPECT_EQ(sim::TextRow(23), "line 22");
  EXPECT_EQ(sim::TextRow(24), "");
  EXPECT_EQ(sim::CursorRow(), 24);

  // Text mode 3 clears the screen with a form feed too, and leaves graphics.
  sim::ClearConsoleOutput();
  pc::machine.graphics = true;
  BiosSetVideoMode(0x0003);
  EXPECT_FALSE(pc::machine.graphics);
  EXPECT_EQ(sim::ConsoleOutput(), "\f\n");
  EXPECT_EQ(sim::TextRow(0), "");
}

TEST_F(Sim, TextModeShotUsesTheProgramFont) {
  sim::SetTextFont(sim::TheProgram().textFont);
  ConsoleTextColor(15);
  Write("A");
  ConsoleTextColor(7);
  Write("A");
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  sim::ScreenRgb(rgb, w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 400);
  // A glyph is 16 bytes, one for each row, so 'A' (65) starts at byte 1040. The top bit is the
  // leftmost pixel.
  const uint8_t* glyph = FontData[6] + 16 * 'A';
  int lit = 0;
  for (int j = 0; j < 16; j++) {
    for (int i = 0; i < 8; i++) {
      bool on = glyph[j] & (0x80 >> i);
      lit += on;
      // Looks at the red byte of each pixel. Colour 15 lights it at 255 and colour 7 at 170; the
      // second A starts 8 pixels to the right.
      EXPECT_EQ(rgb[(j * 640 + i) * 3], on ? 255 : 0);
      EXPECT_EQ(rgb[(j * 640 + 8 + i) * 3], on ? 170 : 0);
    }
  }
  // An empty glyph would pass all the checks above with zeros, so some pixels must be lit.
  EXPECT_GT(lit, 10);

  ScratchDir dir;
  ASSERT_TRUE(sim::WritePng("t.png", rgb.data(), w, h));
  std::vector<unsigned char> png = ReadFile("t.png");
  ASSERT_GT(png.size(), 24u);
  // A PNG opens with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes
  // each. The width therefore starts at byte 16 and the height at byte 20, high byte first.
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1A\n", 8), 0);
  EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 640);  // IHDR width
  EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 400);  // IHDR height
}

// ------------------------------------------------ runs in the process

namespace {

// A small program that paints with what the script gives it: each key
// colours a band of the screen, the frame count and mouse go into the
// palette, and it ends on 'q'.
int PaintingProgram() {
  MouseReset();
  VesaSetMode(0x101);
  uint8_t band = 0;
  for (;;) {
    // Waits for a retrace to begin and then to end, so one turn of the outer loop takes one frame.
    // With just one of the two loops, a turn would not be tied to a full frame.
    while ((VgaPortIn(0x3DA) & 8) == 0) {}
    while ((VgaPortIn(0x3DA) & 8) != 0) {}
    // Port 3C8h picks the palette entry and the next three writes to 3C9h set its red, green and
    // blue. A run whose timing or mouse differs therefore shows up in the DAC bytes.
    VgaPortOut(0x3C8, band);
    VgaPortOut(0x3C9, static_cast<uint8_t>(pc::machine.frame));
    VgaPortOut(0x3C9, static_cast<uint8_t>(pc::mouse.x));
    VgaPortOut(0x3C9, static_cast<uint8_t>(MouseButtons()));
    if (!ConsoleKeyPressed()) continue;
    uint8_t key = ConsoleReadKey();
    if (key == 'q') {
      WriteLine("bye");
      DosHalt(3);
    }
    // The remainder keeps the band within rows 0 to 99, so a write ends by byte 64000, inside a 64
    // KB window.
    std::memset(VideoWindow() + 640 * (band % 100), key, 640);
    // The 0 that announces an extended key is not printed, but its scan code is: 0x48 for "up"
    // comes out as the H in "ahelloHbye".
    if (key != 0) ConsoleWrite(&key, 1);
    band++;
  }
}

}  // namespace

TEST_F(Sim, TheSameScriptGivesTheSameScreens) {
  const char* script =
      "key a\nwait 7\ntype hello\npoint 10 10\nclick left\nwait 30\nkey up\nmove 5 5\nwait 2\n"
      "shot s.png\nvram v.bin\ndac d.bin\nkey q\n";
  ScratchDir dir;
  std::vector<uint8_t> vram[2], dac[2];
  std::vector<unsigned char> shot[2], vramFile[2], dacFile[2];
  std::string out[2];
  uint64_t frames[2];
  for (int run = 0; run < 2; run++) {
    // SetUp resets the machine just once for the test, so the second run needs its own reset to
    // start from the same state.
    sim::Reset();
    Queue(script);
    EXPECT_EQ(Run(PaintingProgram), 3);
    vram[run] = sim::VisibleVram();
    dac[run] = sim::DacBytes();
    out[run] = sim::ConsoleOutput();
    frames[run] = sim::FrameCount();
    shot[run] = ReadFile("s.png");
    vramFile[run] = ReadFile("v.bin");
    dacFile[run] = ReadFile("d.bin");
  }
  EXPECT_EQ(vram[0], vram[1]);
  EXPECT_EQ(dac[0], dac[1]);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(shot[0], shot[1]);
  EXPECT_EQ(vramFile[0], vramFile[1]);
  EXPECT_EQ(dacFile[0], dacFile[1]);
  // 640 by 480 pixels of one byte are 307200 bytes; 256 palette entries of three are 768.
  EXPECT_EQ(vramFile[0].size(), 307200u);
  EXPECT_EQ(dacFile[0].size(), 768u);
  // The files are taken one frame before the end; video memory has not
  // changed since (the last key only ends the program).
  EXPECT_EQ(std::vector<uint8_t>(vramFile[0].begin(), vramFile[0].end()), vram[0]);
  ASSERT_GT(shot[0].size(), 24u);
  EXPECT_EQ((shot[0][20] << 24) | (shot[0][21] << 16) | (shot[0][22] << 8) | shot[0][23], 480);  // graphics height
  EXPECT_EQ(out[0], "ahelloHbye\n");
  // The first boundary, the wait of 7, the three frames inside the click, and the waits of 30 and
  // 2 make 43. The other commands take no frames.
  EXPECT_EQ(frames[0], 1u + 7 + 3 + 30 + 2);
  // The keys a, h, e, l, l, o paint rows 0 to 5, so the two bytes of "up" land in rows 6 and 7.
  EXPECT_EQ(vram[0][0], 'a');
  EXPECT_EQ(vram[0][640 * 6], 0);     // the 0 of the extended key
  EXPECT_EQ(vram[0][640 * 7], 0x48);  // its scan code
}

TEST_F(Sim, MachineOptionsReachTheDevices) {
  // Mixes both ways to give a value, "--xms-kb=512" and "--granularity 4". The first entry is the
  // program's name, as in a real command line.
  const char* argv[] = {"quillmar-sim",
                        "--no-mouse",
                        "--no-xms",
                        "--xms-kb=512",
                        "--no-vesa",
                        "--granularity",
                        "4",
                        "--window-kb",
                        "32",
                        "--x-resolution",
                        "800",
                        "--read-only",
                        "--no-sound-device",
                        "--driver-code",
                        "9",
                        "--module-code=4"};
  sim::Options options;
  std::string message;
  ASSERT_EQ(sim::ParseOptions(static_cast<int>(std::size(argv)), const_cast<char**>(argv), options, message), 0)
      << message;
  sim::Reset(options);
  EXPECT_EQ(MouseReset(), 0);
  EXPECT_EQ(XmsDriverInstallCheck(), 0);
  EXPECT_EQ(pc::machine.xmsFreeKb, 512u);
  // A VESA call answers 4Fh in its low byte when the function is supported, so any other value
  // means there is no VESA.
  EXPECT_NE(VesaSetMode(0x101) & 0xFF, 0x4F);
  uint8_t info[256];
  VesaGetModeInfo(0x101, info);
  // The mode block holds 16-bit values, low byte first: granularity at 4, window size at 6, width
  // at 12h. It is filled in even though setting the mode was refused.
  EXPECT_EQ(info[4] | (info[5] << 8), 4);
  EXPECT_EQ(info[6] | (info[7] << 8), 32);
  EXPECT_EQ(info[0x12] | (info[0x13] << 8), 800);
  uint16_t handle = 0;
  ScratchDir dir;
  // 5 is the DOS error for access denied.
  EXPECT_EQ(DosCreate("x.tmp", handle), 5);
  EXPECT_FALSE(sim::soundDeviceResponds);
  EXPECT_EQ(sim::forcedDriverCode, 9);
  EXPECT_EQ(sim::forcedModuleCode, 4);

  // Release puts the configuration back as other tests expect it.
  sim::Release();
  EXPECT_EQ(MouseReset(), 0xFFFF);
  EXPECT_EQ(XmsDriverInstallCheck(), 0x80);
  EXPECT_TRUE(sim::soundDeviceResponds);
  EXPECT_EQ(sim::forcedDriverCode, -1);
  EXPECT_FALSE(sim::readOnlyDirectory);
}

TEST_F(Sim, TheProgramIsEnded600FramesAfterTheScript) {
  // The 600 frames count from the boundary where the script runs out. "wait 5" starts at boundary
  // 1 and is over at 6, so the end is at 606; the last script presses y at 1 + 10, which gives
  // 611.
  struct Case {
    const char* script;
    uint64_t endFrame;
  } cases[] = {
      {"", 600},
      {"wait 5\n", 606},
      {"key x\nwait 10\nkey y\n", 611},
  };
  for (const Case& c : cases) {
    sim::Reset();
    Queue(c.script);
    static int exitStepRuns;
    // The variable is static so that the lambdas can reach it without a capture. It therefore
    // keeps its value between cases and must be set back by hand.
    exitStepRuns = 0;
    int code = Run([]() -> int {
      DosAddExitStep([] { exitStepRuns++; });
      // This main never returns, so 124 can come only from the simulator ending it. The exit step
      // must still run, and just once.
      for (;;) VgaPortIn(0x3DA);  // waits for the display forever
    });
    EXPECT_EQ(code, 124) << c.script;
    EXPECT_EQ(sim::FrameCount(), c.endFrame) << c.script;
    EXPECT_TRUE(sim::EndedByScript());
    EXPECT_EQ(exitStepRuns, 1);
  }
}

TEST_F(Sim, ABreakEndsTheProgramAtTheNextKeyRead) {
  // The wait runs from boundary 1 to boundary 4, where the break arrives and the waiting key read
  // ends the program with 255.
  Queue("wait 3\nkey ctrl-break\n");
  int code = Run([]() -> int {
    for (;;) ConsoleReadKey();
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(sim::ConsoleOutput(), "^C\n");
  EXPECT_EQ(sim::FrameCount(), 4u);
}

TEST_F(Sim, UnarmedOnlyAnEndlessKeyWaitIsEnded) {
  // Undoes the Reset of SetUp, so the limit of 600 frames after a script no longer applies.
  sim::Release();
  sim::RunFrames(5000);  // other tests may let any number of frames pass
  EXPECT_FALSE(sim::EndedByScript());
  // With no script, no key can ever come, so this wait would hang the test if it were not ended.
  int code = testing_support::EndCodeOf([] { ConsoleReadKey(); });
  EXPECT_EQ(code, 124);
}

// --------------------------------------------- quillmar-sim, end to end

namespace {

struct RunResult {
  int code = -1;
  std::string out, err;
};

// Runs quillmar-sim in the current directory with the arguments (a shell
// word list) and the script text given on standard input when not null.
RunResult RunSim(const std::string& arguments, const char* script = nullptr) {
  // Without a script, standard input is /dev/null, so a read meets the end of the file at once and
  // does not wait for a terminal.
  if (script)
    testing_support::WriteFile("script.txt", std::vector<unsigned char>(script, script + std::strlen(script)));
  std::string command = std::string(QM_BINARY_DIR) + "/quillmar-sim " + arguments +
                        (script ? " < script.txt" : " < /dev/null") + " > out.txt 2> err.txt";
  int status = std::system(command.c_str());
  RunResult r;
  // A process ended by a signal has no exit code and gives -1, which differs from each code the
  // tests expect.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::vector<unsigned char> out = ReadFile("out.txt"), err = ReadFile("err.txt");
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  return r;
}

}  // namespace

TEST(SimEndToEnd, StartWithoutAnIssueOrAMachine) {
  // The order of the checks shows in the output. Missing XMS is reported first but does not stop
  // the start, so with the mouse missing too the end code is 6. With a mouse present, the XMS
  // failure ends the run with 1.
  struct Case {
    const char* arguments;
    const char* out;
    int code;
  } cases[] = {
      {"--script -", "Runtime error 2 at open quillmar.dt0.\n", 2},
      {"--no-mouse", "\f\nMouse Not Found!\a\n", 6},
      {"--no-mouse --no-xms", "XMS not supported!\n\f\nMouse Not Found!\a\n", 6},
      {"--no-xms", "XMS not supported!\n\f\nXMS Memory Not Present, please load HIMEM.SYS at CONFIG.SYS\a\n", 1},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    RunResult r = RunSim(c.arguments, "# nothing pressed\n");
    EXPECT_EQ(r.code, c.code) << c.arguments;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    EXPECT_EQ(r.err, "") << c.arguments;
  }
}

TEST(SimEndToEnd, BadCommandLinesAndScripts) {
  struct Case {
    const char* arguments;
    const char* script;
    const char* errorPart;
  } cases[] = {
      {"--script -", "wait 1\nkey\n", "script line 2:"},
      {"--script missing.txt", nullptr, "cannot read the script missing.txt"},
      {"--bogus", nullptr, "unknown argument '--bogus'"},
      {"--xms-kb", nullptr, "--xms-kb wants a value"},
      {"--xms-kb lots", nullptr, "--xms-kb wants a number"},
      {"--granularity=70000", nullptr, "--granularity wants a number"},
      {"--no-mouse=1", nullptr, "takes no value"},
      {"extra", nullptr, "unknown argument 'extra'"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    RunResult r = RunSim(c.arguments, c.script);
    // The reader's own runtime error 2 gives this code as well, so the message and the empty
    // output are needed to show that the command line was refused.
    EXPECT_EQ(r.code, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, "") << "nothing runs: " << c.arguments;
  }
  RunResult help = RunSim("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* part : {"--script", "--no-mouse", "--trace", "--audio", "click B", "124"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

TEST(SimEndToEnd, TraceAndRepeatability) {
  ScratchDir dir;
  // The folder holds no issue, so the run ends at the failed open of quillmar.dt0. That is enough
  // to trace the start.
  RunResult first = RunSim("--trace trace.txt --script - --xms-kb 1024", "wait 2\n");
  std::vector<unsigned char> trace = ReadFile("trace.txt");
  std::string text(trace.begin(), trace.end());
  for (const char* line : {"XmsInstallCheck\n", "MouseReset\n", "DosOpen quillmar.dt0 -> 2\n",
                           "ConsoleWriteLine \"Runtime error 2 at open quillmar.dt0.\"\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  // Writes to a second file name: if this run left no trace, the file of the first could not be
  // taken for it.
  RunResult second = RunSim("--trace trace2.txt --script - --xms-kb 1024", "wait 2\n");
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.code, second.code);
  EXPECT_EQ(ReadFile("trace2.txt"), trace);
}

TEST_F(Sim, TheWholeProgramRunsInProcess) {
  ScratchDir dir;
  sim::Options options;
  options.mouse = false;
  options.xms = false;
  sim::Reset(options);
  EXPECT_EQ(sim::RunProgram(sim::TheProgram()), 6);
  // The plain copy keeps the XMS line that the screen clear removed, while row 0 of the screen
  // holds the later mouse message.
  EXPECT_EQ(sim::ConsoleOutput(), "XMS not supported!\n\f\nMouse Not Found!\a\n");
  EXPECT_EQ(sim::TextRow(0), "Mouse Not Found!");  // the bell sounds, it takes no cell
}

TEST(SimEndToEnd, TheReaderGivesTheSameRunTwice) {
  // The whole reader on a fixture issue, twice in two folders: the screens,
  // files, console and trace are the same byte for byte, and the run ends
  // by itself with the closing screen.
  const char* script =
      "key 0\nwait 120\nshot menu.png\npoint 300 200\nwait 2\nclick left\nwait 90\n"
      "shot section.png\nvram section.vram\ndac section.dac\nkey pgdn\nwait 30\nshot paged.png\n"
      "click right\nwait 120\nclick right\nwait 200\n";
  simrun::Folder folder;
  simrun::Result result[2];
  std::string files[2];
  for (int run = 0; run < 2; run++) {
    // Each run has its own folder, so the second cannot pick up files the first left behind.
    fs::path dir = folder.path / ("issue" + std::to_string(run));
    // Gives article lengths from 2 to 31 lines, 8 for n = 6, so the issue mixes short and long
    // ones.
    simrun::BuildFixtureIssue(dir, [](int n) { return 2 + n % 30; });
    result[run] = simrun::RunSim(dir, script);
    for (const char* name : {"menu.png", "section.png", "section.vram", "section.dac", "paged.png"}) {
      std::string bytes = simrun::Slurp(dir / name);
      // Slurp returns an empty string for a file it cannot open, so two missing shots would
      // otherwise count as equal.
      EXPECT_FALSE(bytes.empty()) << name;
      files[run] += bytes;
    }
  }
  // 0 shows that the right clicks closed the reader; had the simulator stopped it after the
  // script, the code would be 124.
  EXPECT_EQ(result[0].exitCode, 0) << result[0].errors;
  EXPECT_EQ(result[0].errors, "");
  EXPECT_NE(result[0].output.find("See you in Issue #2"), std::string::npos);
  EXPECT_EQ(result[0].exitCode, result[1].exitCode);
  EXPECT_EQ(result[0].output, result[1].output);
  EXPECT_EQ(result[0].trace, result[1].trace);
  // Compares inside EXPECT_TRUE, so a failure does not print the raw bytes of the pictures as
  // EXPECT_EQ would.
  EXPECT_TRUE(files[0] == files[1]);
}
