// The host reader's real window on a virtual X display (Xvfb, with openbox
// as its window manager when it is installed), looked at and driven with
// xdotool and ImageMagick's import.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program/graphics/fonts/fonts.h"
#include "backends/common/text_screen.h"
#include "test_support.h"

namespace xsession {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Looks at `done` every `every` until it holds or `limit` has passed;
// answers whether it held. The sessions wait for what they expect (a
// title, a pixel, a file) with it, never for a fixed time, so that they
// hold on a loaded machine.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds every = 50ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
}

// The reader's exit code, written to code.txt by the shell that started it
// (-1 while it runs).
inline int ExitCode() {
  std::vector<unsigned char> text = testing_support::ReadFile("code.txt");
  return text.empty() ? -1 : std::atoi(std::string(text.begin(), text.end()).c_str());
}

inline bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's standard output without its trailing line end.
inline std::string Output(const std::string& command) {
  int ignored = 0;
  std::string out = testing_support::CommandOutput(command, ignored);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A reader started by a shell command on a thread of its own; the command
// writes the process's id to pid.txt and its exit code to code.txt. However
// the test leaves (a failed ASSERT among them), a reader still running is
// sent one SIGTERM and waited for, so a failure ends the test at once
// instead of at the reader's timeout.
struct ReaderRun {
  explicit ReaderRun(const std::string& command) : thread([command] { std::system(command.c_str()); }) {}
  ReaderRun(const ReaderRun&) = delete;
  ReaderRun& operator=(const ReaderRun&) = delete;
  ~ReaderRun() { Join(); }
  // Sends the reader its SIGTERM (once: a second one ends it at once) and
  // waits for it to end.
  void Stop() {
    if (!signalled) {
      // pid.txt may not be written yet when the test fails at once.
      WaitUntil([] { return !Output("cat pid.txt 2>/dev/null").empty(); }, 2s);
      std::string pid = Output("cat pid.txt 2>/dev/null");
      if (!pid.empty() && ExitCode() == -1) kill(std::atoi(pid.c_str()), SIGTERM);
      signalled = true;
    }
    if (thread.joinable()) thread.join();
  }
  // Waits for a reader that ends by itself; one still running is stopped.
  void Join() {
    if (!thread.joinable()) return;
    if (ExitCode() == -1) Stop();
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
  bool signalled = false;
};

struct Display {
  pid_t server = -1;
  pid_t manager = -1;
  std::string name;
  // Xvfb picks a free display number itself (-displayfd), so that sessions
  // run side by side never share a display.
  explicit Display(const char* screen = "1024x768x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    server = fork();
    if (server == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    struct pollfd p = {fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      server = -1;
      return;
    }
    name = ":" + number;
    if (Have("openbox")) {
      // openbox runs its start-up command once it manages the screen.
      std::string ready = "/tmp/quillmar-wm-" + std::to_string(getpid()) + "-" + number;
      std::string touch = "touch " + ready;
      manager = fork();
      if (manager == 0) {
        setenv("DISPLAY", name.c_str(), 1);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execlp("openbox", "openbox", "--sm-disable", "--startup", touch.c_str(), (char*)nullptr);
        _exit(127);
      }
      WaitUntil([&] { return fs::exists(ready); }, 10s);
      std::error_code ignored;
      fs::remove(ready, ignored);
    }
  }
  ~Display() {
    if (manager > 0) {
      kill(manager, SIGTERM);
      waitpid(manager, nullptr, 0);
    }
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
};

// The window's picture: raw RGB of the client area, its size, and where the
// program's 640 x 480 screen lies in it (the largest whole scale that fits,
// centred between black bars).
struct Window {
  std::string env, id;
  int width = 640, height = 480, scale = 1, left = 0, top = 0;
  // Reads the window's size (again after it changed).
  void Measure() {
    std::string geometry = Output(env + "timeout 5 xdotool getwindowgeometry --shell " + id);
    if (size_t at = geometry.find("WIDTH="); at != std::string::npos) width = std::atoi(geometry.c_str() + at + 6);
    if (size_t at = geometry.find("HEIGHT="); at != std::string::npos) height = std::atoi(geometry.c_str() + at + 7);
    scale = std::max(1, std::min(width / 640, height / 480));
    left = (width - 640 * scale) / 2;
    top = (height - 480 * scale) / 2;
  }
  std::vector<unsigned char> Grab() const {
    std::system((env + "timeout 5 import -window " + id + " -depth 8 rgb:shot.rgb 2>/dev/null").c_str());
    return testing_support::ReadFile("shot.rgb");
  }
  // One pixel of the program's screen (640 x 480), 0xRRGGBB; 0 outside.
  uint32_t At(const std::vector<unsigned char>& shot, int x, int y) const {
    size_t i = (static_cast<size_t>(top + y * scale) * width + left + x * scale) * 3;
    if (i + 2 >= shot.size()) return 0;
    return static_cast<uint32_t>(shot[i] << 16 | shot[i + 1] << 8 | shot[i + 2]);
  }
  // xdotool moving the pointer over pixel (x, y) of the program's screen.
  std::string PointAt(int x, int y) const {
    return env + "timeout 5 xdotool mousemove --window " + id + " " + std::to_string(left + x * scale) + " " +
           std::to_string(top + y * scale);
  }
  // The window shows `text` at row `row`, column 0, of the text screen, in
  // colour `colour` on black: pixel for pixel as the shared renderer draws it.
  bool ShowsText(const std::vector<unsigned char>& shot, int row, const std::string& text, uint8_t colour) const {
    textscreen::Screen screen;
    textscreen::Clear(screen);
    textscreen::SetForeground(screen, colour);
    screen.row = row;
    textscreen::Write(screen, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::vector<uint32_t> expected(640 * 400);
    uint32_t palette[16];
    for (int i = 0; i < 16; i++) palette[i] = textscreen::kColours[i];
    textscreen::RenderOptions options;
    options.cursorShown = false;
    textscreen::Render(screen, FontData[6], palette, options, expected.data(), 640);
    const int textTop = (480 - 400) / 2;
    for (int y = row * 16; y < row * 16 + 16; y++)
      for (int x = 0; x < static_cast<int>(text.size()) * 8; x++)
        if (At(shot, x, textTop + y) != expected[static_cast<size_t>(y) * 640 + x]) return false;
    return true;
  }
  // In text mode the 640 x 400 text screen is framed by black above and
  // below; the main menu's picture reaches the bottom of the screen.
  bool InTextMode(const std::vector<unsigned char>& shot) const {
    for (int x = 0; x < 640; x += 7)
      if (At(shot, x, 470) != 0) return false;
    return !shot.empty();
  }
  // Waits (up to 20 s, or until the reader has ended) until `ready` holds
  // for two grabs in a row: the second one (empty when it never held).
  std::vector<unsigned char> WaitFor(const std::function<bool(const std::vector<unsigned char>&)>& ready) const {
    std::vector<unsigned char> shot;
    bool before = false;
    WaitUntil(
        [&] {
          if (fs::exists("code.txt")) return true;
          std::vector<unsigned char> now = Grab();
          bool holds = !now.empty() && ready(now);
          if (holds && before) shot = std::move(now);
          before = holds;
          return !shot.empty();
        },
        20s, 100ms);
    return shot;
  }
  // As WaitFor, then until the screen holds still (two grabs alike, within
  // 3 s more): a fade, or a page still being drawn, is waited out.
  std::vector<unsigned char> Settled(const std::function<bool(const std::vector<unsigned char>&)>& ready) const {
    std::vector<unsigned char> shot = WaitFor(ready);
    if (shot.empty()) return shot;
    WaitUntil(
        [&] {
          std::vector<unsigned char> later = Grab();
          if (later == shot) return true;
          shot = std::move(later);
          return false;
        },
        3s, 150ms);
    return shot;
  }
  std::string Title() const { return Output(env + "timeout 5 xdotool getwindowname " + id); }
  // The window's title once `ok` holds for it (up to 20 s); else the last
  // one read.
  std::string TitleWhen(const std::function<bool(const std::string&)>& ok) const {
    std::string title;
    WaitUntil(
        [&] {
          title = Title();
          return ok(title);
        },
        20s, 100ms);
    return title;
  }
  std::string TitleHolding(const std::string& text) const {
    return TitleWhen([&](const std::string& t) { return t.find(text) != std::string::npos; });
  }
  std::string TitleStartingWith(const std::string& start) const {
    return TitleWhen([&](const std::string& t) { return t.rfind(start, 0) == 0; });
  }
  // The main menu's row is lit (yellow) at the line starting at column 33.
  bool RowLit(const std::vector<unsigned char>& shot, int row) const {
    for (int y = row * 16 + 3; y < row * 16 + 16; y++)
      for (int x = 264; x < 312; x++) {
        uint32_t c = At(shot, x, y);
        if ((c >> 16) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40) return true;
      }
    return false;
  }
};

inline bool Differs(const Window& w, const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x0,
                    int y0, int x1, int y1) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (w.At(a, x, y) != w.At(b, x, y)) return true;
  return false;
}

inline bool HaveSessionTools() { return Have("Xvfb") && Have("xdotool") && Have("import"); }

// A copy of the sample issue in "issue" under the current folder.
inline void CopyIssue(const fs::path& to) {
  fs::path built = fs::path(QM_BINARY_DIR) / "issue";
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(built))
    if (entry.is_regular_file() && entry.path().extension() != ".png")
      fs::copy_file(entry.path(), to / entry.path().filename());
}

}  // namespace xsession
