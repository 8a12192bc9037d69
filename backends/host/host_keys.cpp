// The host's own keys around the program, which never reach it: the text on
// screen copied to the clipboard (Ctrl+Shift+C, Ctrl+Insert), a screenshot
// (Ctrl+F5) and a recording of the music (Ctrl+F6) into the per-user
// captures folder; and the window's title, which tells where the reader is
// and, for two seconds, what a key did.
#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/common/cp437.h"
#include "backends/common/pc.h"
#include "backends/common/text_record.h"
#include "backends/common/text_screen.h"
#include "backends/host/host_internal.h"
#include "backends/host/watch.h"

namespace host {
namespace {

constexpr uint64_t kNoticeMilliseconds = 2000;

std::string notice;
uint64_t noticeUntil = 0;
std::string shownTitle;
std::string recordingName;
bool graphicsSeen = false;  // the sound prompt is over once graphics were shown
bool awaitingDismissal = false;

void Notice(const std::string& text) {
  notice = "Quillmar - " + text;
  noticeUntil = SDL_GetTicks64() + kNoticeMilliseconds;
  UpdateWindowTitle();
}

// A new capture file, numbered after those already there: created
// exclusively, so that two readers never write the same file.
FILE* NewCapture(const char* extension, std::string& name) {
  std::string folder = CapturesFolder();
  if (folder.empty()) return nullptr;
  for (int n = 1; n <= 9999; n++) {
    char file[32];
    std::snprintf(file, sizeof file, "quillmar-%04d.%s", n, extension);
    std::string path = folder + "/" + file;
    // A number names one capture, a screenshot or a recording.
    std::string other = folder + "/" + file;
    other.replace(other.size() - std::strlen(extension), std::strlen(extension),
                  std::strcmp(extension, "png") == 0 ? "wav" : "png");
    if (CaptureNameTaken(other)) continue;
    bool taken = false;
    FILE* f = CreateCaptureFile(path, taken);
    if (!f) {
      if (taken) continue;
      return nullptr;
    }
    name = path;
    return f;
  }
  return nullptr;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The picture as the window shows it: the 640 x 480 screen through the DAC,
// or the 640 x 400 text screen.
void ScreenPicture(std::vector<uint8_t>& rgb, int& width, int& height) {
  if (pc::machine.graphics) {
    width = 640;
    height = 480;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    pc::RenderScreenRgb(rgb.data());
    return;
  }
  textscreen::RenderOptions options;
  width = textscreen::PictureWidth(options);
  height = textscreen::kPictureHeight;
  std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
  uint32_t palette[16];
  textscreen::ArgbPalette(palette);
  textscreen::Render(TextScreen(), TextFont(), palette, options, argb.data(), width);
  rgb.resize(argb.size() * 3);
  for (size_t i = 0; i < argb.size(); i++) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
}

void Screenshot() {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  ScreenPicture(rgb, width, height);
  std::string name;
  FILE* file = NewCapture("png", name);
  if (!file) return Notice("no screenshot: the captures folder cannot be written");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
  written = std::fclose(file) == 0 && written;
  if (!written) {
    RemoveCapture(name);
    return Notice("no screenshot: it could not be written");
  }
  Notice("screenshot " + BaseName(name));
}

// A recording that is not whole is not kept.
bool FinishRecording() {
  bool written = SoundStopRecording();
  if (!written) RemoveCapture(recordingName);
  return written;
}

void ToggleRecording() {
  if (SoundRecording()) {
    if (FinishRecording()) return Notice("recorded " + BaseName(recordingName));
    return Notice("recording stopped: " + BaseName(recordingName) + " could not be written");
  }
  if (!SoundCardOpen()) return Notice("no music to record");
  FILE* file = NewCapture("wav", recordingName);
  if (!file) return Notice("no recording: the captures folder cannot be written");
  if (!SoundStartRecording(file)) {
    std::fclose(file);
    RemoveCapture(recordingName);
    return Notice("no music to record");
  }
  Notice("recording " + BaseName(recordingName) + " (Ctrl+F6 stops)");
}

// The text screen of mode 3 as UTF-8 lines.
std::string TextModeLines() {
  const textscreen::Screen& screen = TextScreen();
  std::vector<std::string> rows;
  for (int r = 0; r < textscreen::kRows; r++) {
    std::string row;
    int length = 0;
    for (int c = 0; c < textscreen::kColumns; c++)
      if (screen.cells[r][c].character != ' ' && screen.cells[r][c].character != 0) length = c + 1;
    for (int c = 0; c < length; c++) {
      uint8_t ch = screen.cells[r][c].character;
      cp437::AppendUtf8(row, ch == 0 ? U' ' : cp437::ToUnicode(ch));
    }
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t first = 0;
  while (first < rows.size() && rows[first].empty()) first++;
  std::string out;
  for (size_t i = first; i < rows.size(); i++) out += rows[i] + "\n";
  return out;
}

void Copy() {
  std::string text = pc::machine.graphics ? pc::TextOnScreen() : TextModeLines();
  if (text.empty()) return Notice("no text to copy");
  if (SDL_SetClipboardText(text.c_str()) != 0) return Notice("the clipboard cannot be written");
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  Notice("copied " + std::to_string(lines) + (lines == 1 ? " line" : " lines"));
}

}  // namespace

bool HandleHostKey(int32_t sym, uint16_t mod, bool repeat) {
  bool ctrl = (mod & KMOD_CTRL) != 0;
  bool shift = (mod & KMOD_SHIFT) != 0;
  bool alt = (mod & KMOD_ALT) != 0;
  if (!ctrl || alt) return false;
  void (*action)() = nullptr;
  if ((sym == SDLK_c && shift) || (sym == SDLK_INSERT && !shift)) action = Copy;
  if (sym == SDLK_F5 && !shift) action = Screenshot;
  if (sym == SDLK_F6 && !shift) action = ToggleRecording;
  if (!action) return false;
  if (!repeat) action();
  return true;
}

void UpdateWindowTitle() {
  // A write of the recording failed (the disk is full, say): it stops now,
  // and nothing of it is left.
  if (SoundRecording() && SoundRecordingFailed()) {
    FinishRecording();
    Notice("recording stopped: " + BaseName(recordingName) + " could not be written");
  }
  if (!WindowOpen()) return;
  graphicsSeen = graphicsSeen || pc::machine.graphics;
  std::string title;
  if (!notice.empty() && SDL_GetTicks64() < noticeUntil) {
    title = notice;
  } else {
    notice.clear();
    if (pc::machine.graphics)
      title = pc::ViewWindowTitle() + (PointerHeld() ? " - Ctrl+F10 frees the mouse" : "");
    else if (awaitingDismissal)
      title = "Quillmar - " + (SoundCardFailure().empty() ? "" : SoundCardFailure() + " - ") + "press a key to close";
    else if (!graphicsSeen)
      title = "Quillmar - sound card";
    else
      title = "Quillmar";
  }
  title = WatchTitle(title);
  if (title == shownTitle) return;
  shownTitle = title;
  SetWindowTitle(title.c_str());
}

void StopCaptures() {
  if (SoundRecording()) FinishRecording();
}

void TitleAwaitsDismissal() {
  awaitingDismissal = true;
  UpdateWindowTitle();
}

}  // namespace host
