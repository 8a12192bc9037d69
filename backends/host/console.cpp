// The host's text console: the 80 x 25 text screen that the window shows in
// mode 3, mirrored to the terminal when standard output is one (as UTF-8
// with ANSI colours and clears) and written as plain text to standard output
// otherwise. The window opens at the first console output.
#include <string>

#include "backends/common/pc.h"
#include "backends/common/text_record.h"
#include "backends/common/text_screen.h"
#include "pc/dos.h"
#include "backends/host/host_internal.h"
#include "backends/host/text_codec.h"
#include "pc/video_bios.h"

namespace host {
namespace {

textscreen::Screen screen;
const uint8_t* textFont = nullptr;
bool windowTried = false;

void WriteTerminal(const std::string& bytes) { TerminalWrite(bytes.data(), bytes.size()); }

void ClearTerminal() {
  if (StdoutIsTerminal()) WriteTerminal("\x1b[2J\x1b[H");
}

// The console's bytes onto the text screen; a bell rings the host's bell.
void PutOnScreen(const uint8_t* text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (textscreen::Put(screen, text[i]) == textscreen::Effect::kBell) Bell();
}

// Console text appears at once: in the window (opened now if it is not yet)
// and on standard output.
void ShowConsole() {
  UseWindow();
  PresentIfChanged();
}

}  // namespace

void SetTextFont(const uint8_t* font) { textFont = font; }
const uint8_t* TextFont() { return textFont; }
const textscreen::Screen& TextScreen() { return screen; }

void UseWindow() {
  if (windowTried) return;
  windowTried = true;
  OpenDisplay();
}

void ShowHostText(const std::vector<std::pair<uint8_t, std::string>>& rows) {
  textscreen::SetForeground(screen, 7);
  textscreen::Clear(screen);
  for (size_t i = 0; i < rows.size(); i++) {
    textscreen::SetForeground(screen, rows[i].first);
    const std::string& text = rows[i].second;
    for (char c : text) textscreen::Put(screen, static_cast<uint8_t>(c));
    if (i + 1 < rows.size() && text.size() < textscreen::kColumns) {
      textscreen::Put(screen, 13);
      textscreen::Put(screen, 10);
    }
  }
  textscreen::SetForeground(screen, 7);
  if (rows.empty()) return (void)PresentIfChanged();
  ShowConsole();
}

}  // namespace host

void BiosSetVideoMode(uint16_t) {
  pc::machine.graphics = false;
  pc::TextRecordClear();
  textscreen::Clear(host::screen);
  host::ClearTerminal();
  host::PresentIfChanged();
}

void ConsoleWrite(const uint8_t* text, size_t length) {
  host::PutOnScreen(text, length);
  host::WriteTerminal(host::Cp437ToUtf8(text, length));
  host::ShowConsole();
}

void ConsoleWriteLine(const uint8_t* text, size_t length) {
  static const uint8_t kLineEnd[] = {13, 10};
  host::PutOnScreen(text, length);
  host::PutOnScreen(kLineEnd, 2);
  std::string bytes = host::Cp437ToUtf8(text, length);
  bytes += '\n';
  host::WriteTerminal(bytes);
  host::ShowConsole();
}

void ConsoleTextColor(uint8_t colour) {
  textscreen::SetForeground(host::screen, colour);
  if (!host::StdoutIsTerminal()) return;
  // PC colour order to ANSI: blue and red, cyan and brown trade places.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int code = (colour & 8 ? 90 : 30) + kAnsi[colour & 7];
  host::WriteTerminal("\x1b[" + std::to_string(code) + "m");
}

void ConsoleClearScreen() {
  textscreen::Clear(host::screen);
  host::ClearTerminal();
  host::ShowConsole();
}
