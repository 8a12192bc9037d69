// The web backend: the browser's animation frames as the display's frame
// clock, the text console on the canvas, the mode switches, presenting.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "program/graphics/fonts/fonts.h"
#include "program/reader/pager.h"
#include "backends/common/cp437.h"
#include "backends/common/pc.h"
#include "backends/common/text_record.h"
#include "pc/dos.h"
#include "pc/video_bios.h"
#include "backends/common/text_screen.h"
#include "backends/web/web_internal.h"

namespace web {

uint32_t quietFrames = 0;

namespace {

// After this many quiet frames the clock waits for input instead of frames.
constexpr uint32_t kQuietFramesBeforeIdle = 60;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTextHeight = textscreen::kPictureHeight;
constexpr int kTextTop = (kHeight - kTextHeight) / 2;  // text mode shows centred, black above and below

textscreen::Screen text;
bool textChanged = true;
bool cursorShown = true;
uint8_t shownVram[pc::kScreenBytes];
uint8_t shownDac[768];
bool graphicsShown = false;
bool needRedraw = true;
uint8_t pixels[kWidth * kHeight * 4];

// Whether two stretches of bytes are the same, eight at a time: the shown
// screen is compared with video memory at every wake, twice a second even
// when the reader is left alone, and the C library's memcmp takes four bytes
// a step here.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < length; i++)
    if (a[i] != b[i]) return false;
  return true;
}

uint8_t DacTo8(uint8_t v) {
  v &= 63;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

void PresentGraphics() {
  std::memcpy(shownVram, pc::machine.vram, sizeof shownVram);
  std::memcpy(shownDac, pc::machine.dac, sizeof shownDac);
  uint32_t palette[256];
  for (int i = 0; i < 256; i++) {
    palette[i] = 0xFF000000u | static_cast<uint32_t>(DacTo8(shownDac[3 * i + 2])) << 16 |
                 static_cast<uint32_t>(DacTo8(shownDac[3 * i + 1])) << 8 | DacTo8(shownDac[3 * i]);
  }
  uint32_t* out = reinterpret_cast<uint32_t*>(pixels);
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) out[i] = palette[shownVram[i]];
  web_present(pixels, kWidth, kHeight, 0);
  quietFrames = 0;
}

// The text screen's rows as UTF-8, trailing blanks and blank rows at the
// end left out, for the page's screen-reader copy.
std::string TextOfScreen() {
  std::string out;
  size_t kept = 0;
  for (int r = 0; r < textscreen::kRows; r++) {
    int last = textscreen::kColumns - 1;
    while (last >= 0 && (text.cells[r][last].character == ' ' || text.cells[r][last].character == 0)) last--;
    for (int c = 0; c <= last; c++) cp437::AppendUtf8(out, cp437::ToUnicode(text.cells[r][c].character));
    if (last >= 0) kept = out.size();
    out += '\n';
  }
  out.resize(kept);
  return out;
}

// The text screen in the VGA's colours, the cursor blinking.
void PresentText() {
  uint32_t palette[16];
  for (int i = 0; i < 16; i++) {
    uint32_t rgb = textscreen::kColours[i];
    palette[i] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);  // bytes R, G, B, A
  }
  textscreen::RenderOptions options;
  options.cursorShown = cursorShown;
  textscreen::Render(text, FontData[6], palette, options, reinterpret_cast<uint32_t*>(pixels), kWidth);
  web_present(pixels, kWidth, kTextHeight, kTextTop);
  quietFrames = 0;
  if (textChanged) web_show_text(TextOfScreen().c_str(), kScreenText);
  textChanged = false;
}

// The text record's view for the page: its title, the text on screen when
// it changes, the highlighted item when it changes.
uint32_t shownGeneration = 0;
int shownHighlight = -1;
bool viewShown = false;

void ShowView() {
  uint32_t generation = pc::TextRecordGeneration();
  if (!viewShown || generation != shownGeneration) {
    viewShown = true;
    shownGeneration = generation;
    shownHighlight = -1;
    web_set_title(pc::ViewWindowTitle().c_str());
    if (pc::machine.graphics) {
      std::string heading = pc::ViewHeading();
      std::string shown = pc::TextOnScreen();
      web_show_text((heading.empty() ? shown : heading + "\n" + shown).c_str(), kScreenText);
      // A menu's title and rule stand above its first item's row on its
      // first page (the main menu's too): a press there chooses nothing.
      const pc::View& view = pc::CurrentView();
      std::string rows = view.kind != pc::View::kPage ? "screen" : view.menu ? "menu" : "article";
      int first = 0, last = 0;
      pc::TextOnScreenRows(first, last);
      for (int r = first; r <= last; r++) {
        bool item = view.page > 1 || r >= kFirstItemRow;
        rows += "\n" + std::to_string(r) + (item ? "\t1\t" : "\t0\t") + pc::TextRowUtf8(r);
      }
      web_show_text(rows.c_str(), kScreenRows);
    }
  }
  int highlight = pc::machine.graphics ? pc::HighlightedRow() : -1;
  if (highlight != shownHighlight) {
    shownHighlight = highlight;
    if (highlight >= 0) {
      std::string item = pc::TextRowUtf8(highlight);
      item.erase(0, item.find_first_not_of(' '));
      web_show_text(item.c_str(), kHighlightText);
    }
  }
}

void Write(const uint8_t* bytes, size_t length) {
  textscreen::Write(text, bytes, length);
  textChanged = true;
}

}  // namespace

void PresentIfChanged() {
  ShowView();
  if (pc::machine.graphics) {
    bool changed = needRedraw || !graphicsShown || !SameBytes(shownVram, pc::machine.vram, sizeof shownVram) ||
                   !SameBytes(shownDac, pc::machine.dac, sizeof shownDac);
    if (!changed) return;
    needRedraw = false;
    graphicsShown = true;
    PresentGraphics();
    return;
  }
  bool cursor = textscreen::CursorPhase(pc::machine.frame);
  if (!needRedraw && !graphicsShown && !textChanged && cursor == cursorShown) return;
  needRedraw = false;
  graphicsShown = false;
  cursorShown = cursor;
  PresentText();
}

}  // namespace web

void pc::PcFrameBoundary() {
  pc::machine.frame++;
  web_next_frame(++web::quietFrames > web::kQuietFramesBeforeIdle);
  web::PumpInput();
  web::PresentIfChanged();
}

bool pc::PcOpenDisplay() {
  web::needRedraw = true;
  return true;
}

// The browser cannot move its pointer: the next movement starts from where
// the program put the driver's (relative motion) or from the browser's
// pointer (absolute).
void pc::PcMousePositionSet() {}

void BiosSetVideoMode(uint16_t) {
  pc::machine.graphics = false;
  textscreen::Clear(web::text);
  web::textChanged = true;
  web::needRedraw = true;
}

void ConsoleWrite(const uint8_t* text, size_t length) { web::Write(text, length); }

void ConsoleWriteLine(const uint8_t* text, size_t length) {
  static const uint8_t kLineEnd[] = {13, 10};
  if (text) web::Write(text, length);
  web::Write(kLineEnd, 2);
}

bool ConsoleKeyPressed() {
  pc::PcPollTick();
  web::PumpInput();
  return pc::breakPending || pc::KeyAvailable();
}

uint8_t ConsoleReadKey() {
  for (;;) {
    web::PumpInput();
    if (pc::breakPending) {
      pc::breakPending = false;
      pc::KeyFlush();
      // The machine is put back (text mode first) before "^C" is written.
      static const uint8_t caret[] = {'^', 'C'};
      DosHaltWithMessage(255, caret, 2);
    }
    if (pc::KeyAvailable()) return pc::KeyPop();
    pc::PcFrameBoundary();
  }
}

void ConsoleTextColor(uint8_t colour) { textscreen::SetForeground(web::text, colour); }

void ConsoleClearScreen() {
  textscreen::Clear(web::text);
  web::textChanged = true;
}

void ConsoleDelay(uint16_t milliseconds) {
  double end = web_now_ms() + milliseconds;
  for (;;) {
    web::PumpInput();
    web::PresentIfChanged();
    double left = end - web_now_ms();
    if (left <= 0) return;
    emscripten_sleep(static_cast<unsigned>(left < 16 ? left + 0.999 : 16));
  }
}
