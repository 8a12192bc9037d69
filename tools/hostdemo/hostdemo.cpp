// hostdemo: a test screen for the host backend. It sets mode 101h, fills
// video memory with a test pattern through the banked window, loads a
// palette through the DAC ports, and lets the reader's pointer follow the
// mouse inside the reader's pager area. It reports on stdout every key, each
// button change and each time the pointer reaches the page-turning columns
// (x < 5 or x > 635), and ends on Esc (or a Ctrl-Break).
//
//   hostdemo [--scale N] [--seconds S]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "program/graphics/palette.h"
#include "program/graphics/text.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "backends/common/pc.h"
#include "pc/dos.h"
#include "backends/host/host_internal.h"
#include "pc/mouse_driver.h"
#include "pc/program_end.h"
#include "program/reader/pager.h"
#include "pc/vga_ports.h"
#include "pc/video_bios.h"
#include "program/content/fatal.h"

namespace {

void Say(const std::string& line) { ConsoleWriteLine(reinterpret_cast<const uint8_t*>(line.data()), line.size()); }

void LoadPalette() {
  // 0-15 the text colours, 16-79 a grey ramp, 80-143 red, 144-207 green,
  // 208-255 blue; 203 (the pointer's accent) stays in the blue ramp.
  static const uint8_t kText[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  VgaPortOut(0x3C8, 0);
  for (int i = 0; i < 256; i++) {
    uint8_t r, g, b;
    if (i < 16) {
      r = kText[i][0], g = kText[i][1], b = kText[i][2];
    } else if (i < 80) {
      r = g = b = static_cast<uint8_t>(i - 16);
    } else if (i < 144) {
      r = static_cast<uint8_t>(i - 80), g = b = 0;
    } else if (i < 208) {
      g = static_cast<uint8_t>(i - 144), r = b = 0;
    } else {
      b = static_cast<uint8_t>(15 + i - 208), r = g = 0;
    }
    if (i == 128) r = g = b = 63;  // the pointer's fill
    VgaPortOut(0x3C9, r);
    VgaPortOut(0x3C9, g);
    VgaPortOut(0x3C9, b);
  }
}

// The pager's pointer area: text rows 6 to 23.
constexpr int kAreaTop = RowTop(kFirstLineRow);
constexpr int kAreaBottom = RowTop(kLastLineRow + 1) - 1;

uint8_t PatternAt(int x, int y) {
  if (x == 0 || y == 0 || x == 639 || y == 479) return 15;  // a one-pixel frame
  if (x < kTurnBackX || x > kTurnForwardX) return 12;       // the page-turning columns
  if (y < kAreaTop || y > kAreaBottom) {                    // outside the pager's area
    if (y < 48) return static_cast<uint8_t>(x * 16 / 640);  // the 16 text colours
    return static_cast<uint8_t>(16 + x * 64 / 640);         // a grey ramp
  }
  if ((x % 64) == 0 || (y % 64) == 0) return 14;                       // a grid
  if (x < 320) return static_cast<uint8_t>(80 + (y - 96) * 64 / 288);  // red ramp
  return static_cast<uint8_t>(144 + (x - 320) * 64 / 320);             // green ramp
}

void FillPattern() {
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) PutPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), PatternAt(x, y));
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 0;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) host::SetWindowScale(std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
  }
  pc::ResetDevices();
  host::Start();
  try {
    if (MouseReset() == 0) FatalError(MakeString("Mouse Not Found!"), 6);
    PreparePointerBitmap();
    SetupVideo();
    GraphicsScreenUp = true;
    LoadPalette();
    FillPattern();
    Pointer.x = Video.width;
    Pointer.y = Video.height;
    SeedPointerSaveUnder();
    InitMouse();
    ConfinePointer(0, kAreaTop, kDriverScreenRight, kAreaBottom);
    Say("hostdemo: mode set; Esc ends");
    uint16_t lastX = Pointer.x, lastY = Pointer.y;
    uint8_t lastButtons = 0;
    int edge = 0;
    uint64_t endFrame = seconds > 0 ? pc::machine.frame + 60ull * seconds : 0;
    for (;;) {
      uint8_t buttons = static_cast<uint8_t>(MouseButtons());
      if (ConsoleKeyPressed()) {
        uint8_t key = ConsoleReadKey();
        if (key == 0) {
          Say("key 0 " + std::to_string(ConsoleReadKey()));
        } else {
          Say("key " + std::to_string(key));
        }
        if (key == 27) break;
      }
      if (buttons != lastButtons) Say("buttons " + std::to_string(buttons));
      lastButtons = buttons;
      if (Pointer.x != lastX || Pointer.y != lastY) {
        Say("pointer " + std::to_string(Pointer.x) + " " + std::to_string(Pointer.y));
        lastX = Pointer.x;
        lastY = Pointer.y;
      }
      // As the pager does: at a turning column, note it and put the pointer
      // back just inside.
      int nowEdge = Pointer.x > 635 ? 1 : Pointer.x < 5 ? -1 : 0;
      if (nowEdge != 0 && nowEdge != edge) {
        Say(nowEdge > 0 ? "edge right" : "edge left");
        MovePointer(nowEdge > 0 ? 635 : 5, Pointer.y);
      }
      edge = nowEdge;
      if (endFrame && pc::machine.frame >= endFrame) break;
    }
    ReleaseMouse();
    BiosSetVideoMode(0x0003);
    GraphicsScreenUp = false;
    DosHalt(0);
  } catch (const ProgramEnd& end) {
    host::CloseDisplay();
    return end.exitCode;
  }
}
