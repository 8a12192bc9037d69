// The host reader driven as a person would: a real window under Xvfb with a
// window manager, started with no terminal (stdin from /dev/null) from a
// folder without the issue, keys typed into the window and the mouse moved
// and clicked with xdotool; from the build and from an install.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "platform/common/text_screen.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's standard output without its trailing line end.
std::string Output(const std::string& command) {
  int ignored = 0;
  std::string out = testing_support::CommandOutput(command, ignored);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

struct Display {
  pid_t server = -1;
  pid_t manager = -1;
  std::string name;
  // Xvfb picks a free display number itself (-displayfd), so that sessions
  // run side by side never share a display.
  Display() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server = fork();
    if (server == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             (char*)nullptr);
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
      manager = fork();
      if (manager == 0) {
        setenv("DISPLAY", name.c_str(), 1);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
        _exit(127);
      }
      std::this_thread::sleep_for(300ms);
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

// The window's picture: raw RGB of the client area, and its scale.
struct Window {
  std::string env, id;
  int width = 640, scale = 1;
  std::vector<unsigned char> Grab() const {
    std::system((env + "timeout 5 import -window " + id + " -depth 8 rgb:shot.rgb 2>/dev/null").c_str());
    return testing_support::ReadFile("shot.rgb");
  }
  // One pixel of the program's screen (640 x 480), 0xRRGGBB; 0 outside.
  static uint32_t At(const std::vector<unsigned char>& shot, int width, int scale, int x, int y) {
    size_t i = (static_cast<size_t>(y * scale) * width + x * scale) * 3;
    if (i + 2 >= shot.size()) return 0;
    return static_cast<uint32_t>(shot[i] << 16 | shot[i + 1] << 8 | shot[i + 2]);
  }
  uint32_t At(const std::vector<unsigned char>& shot, int x, int y) const { return At(shot, width, scale, x, y); }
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
    const int top = (480 - 400) / 2;
    for (int y = row * 16; y < row * 16 + 16; y++)
      for (int x = 0; x < static_cast<int>(text.size()) * 8; x++)
        if (At(shot, x, top + y) != expected[static_cast<size_t>(y) * 640 + x]) return false;
    return true;
  }
  // In text mode the 640 x 400 text screen is framed by black above and
  // below; the main menu's picture reaches the bottom of the screen.
  bool InTextMode(const std::vector<unsigned char>& shot) const {
    for (int x = 0; x < 640; x += 7)
      if (At(shot, x, 470) != 0) return false;
    return !shot.empty();
  }
  // Waits (up to 20 s) until `ready` holds for a grab that then holds still
  // for a moment (the cursor's blink aside: text mode is compared without it).
  std::vector<unsigned char> WaitFor(const std::function<bool(const std::vector<unsigned char>&)>& ready) const {
    auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end && !fs::exists("code.txt")) {
      std::vector<unsigned char> now = Grab();
      if (!now.empty() && ready(now)) {
        std::this_thread::sleep_for(200ms);
        std::vector<unsigned char> later = Grab();
        if (ready(later)) return later;
      }
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }
};

bool Differs(const Window& w, const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x0, int y0,
             int x1, int y1) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (w.At(a, x, y) != w.At(b, x, y)) return true;
  return false;
}

// The session: the sound prompt in the window, "0" typed into it, the main
// menu, the Coding section and its second page, back and quit with the right
// button, the closing screen in the window until a key. `command` starts the
// reader in the current folder; answers the reader's exit code (-1: none).
int RunSession(const Display& display, const std::string& command, std::string& output) {
  std::string env = "DISPLAY=" + display.name + " ";
  std::thread reader([&] {
    std::system((env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 90 " + command +
                 " </dev/null >out.txt 2>&1; echo $? >code.txt").c_str());
  });
  struct Joiner {
    std::thread& t;
    ~Joiner() { t.join(); }
  } joiner{reader};
  auto code = [] {
    std::string text = Output("cat code.txt 2>/dev/null");
    return text.empty() ? -1 : std::atoi(text.c_str());
  };
  Window w;
  w.env = env;
  w.id = Output(env + "timeout 20 xdotool search --sync --name '^Quillmar$' | head -1");
  EXPECT_FALSE(w.id.empty()) << "no window";
  if (w.id.empty()) return code();
  std::string geometry = Output(env + "timeout 5 xdotool getwindowgeometry --shell " + w.id);
  if (size_t at = geometry.find("WIDTH="); at != std::string::npos) w.width = std::atoi(geometry.c_str() + at + 6);
  w.scale = std::max(1, w.width / 640);
  auto at = [&](int x, int y) {
    return env + "timeout 5 xdotool mousemove --window " + w.id + " " + std::to_string(x * w.scale) + " " +
           std::to_string(y * w.scale);
  };
  auto type = [&](const std::string& keys) {
    std::system((env + "timeout 5 xdotool windowactivate --sync " + w.id + " >/dev/null 2>&1; " + env +
                 "timeout 5 xdotool type --window " + w.id + " " + keys + " 2>/dev/null").c_str());
  };

  // The sound prompt, in text mode, in the window: the title on row 1.
  std::vector<unsigned char> prompt =
      w.WaitFor([&](const auto& shot) { return w.InTextMode(shot) && w.ShowsText(shot, 1, " Select Sound Card: ", 7); });
  EXPECT_FALSE(prompt.empty()) << "no sound prompt in the window";
  if (prompt.empty()) return code();
  EXPECT_TRUE(w.ShowsText(prompt, 8, "   6. Pro Audio Spectrum", 7));
  std::system((env + "timeout 5 import -window " + w.id + " prompt.png").c_str());
  type("0");
  std::vector<unsigned char> menu = w.WaitFor([&](const auto& shot) { return !w.InTextMode(shot); });
  EXPECT_FALSE(menu.empty()) << "the main menu did not appear";
  if (menu.empty()) return code();
  std::this_thread::sleep_for(1500ms);  // the fade-in
  menu = w.Grab();
  std::system((at(330, 200) + " && sleep 0.3 && " + env + "timeout 5 xdotool click 1").c_str());  // "Coding"
  std::vector<unsigned char> page1 = w.WaitFor([&](const auto& shot) { return Differs(w, menu, shot, 200, 96, 432, 112); });
  EXPECT_FALSE(page1.empty()) << "the Coding menu did not open";
  std::this_thread::sleep_for(500ms);
  page1 = w.Grab();
  std::system(at(639, 250).c_str());  // push against the right edge
  // Row 6 left of the middle: the header's empty side on the first page, the
  // first item on the second; no pointer comes near it.
  std::vector<unsigned char> page2 = w.WaitFor([&](const auto& shot) { return Differs(w, page1, shot, 0, 96, 200, 112); });
  EXPECT_FALSE(page2.empty()) << "the page did not turn";
  std::system((at(330, 250) + " && sleep 0.3 && " + env + "timeout 5 xdotool click 3").c_str());  // back to the main menu
  std::vector<unsigned char> back =
      w.WaitFor([&](const auto& shot) { return !w.InTextMode(shot) && !Differs(w, menu, shot, 200, 96, 432, 112); });
  EXPECT_FALSE(back.empty()) << "not the main menu again";
  std::system((env + "timeout 5 xdotool click 3").c_str());  // quit
  // The closing screen stays in the window, in white, until a key.
  std::vector<unsigned char> closing =
      w.WaitFor([&](const auto& shot) { return w.InTextMode(shot) && w.ShowsText(shot, 8, "See you in Issue #2", 15); });
  EXPECT_FALSE(closing.empty()) << "no closing screen in the window";
  std::system((env + "timeout 5 import -window " + w.id + " closing.png").c_str());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(code(), -1) << "the reader did not wait on its last screen";
  type("x");
  for (int i = 0; i < 100 && code() == -1; i++) std::this_thread::sleep_for(100ms);
  output = Output("cat out.txt");
  return code();
}

bool HaveSessionTools() { return Have("Xvfb") && Have("xdotool") && Have("import"); }

// A copy of the sample issue in "issue" under the current folder.
void CopyIssue(const fs::path& to) {
  fs::path built = fs::path(QM_BINARY_DIR) / "issue";
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(built))
    if (entry.is_regular_file() && entry.path().extension() != ".png") fs::copy_file(entry.path(), to / entry.path().filename());
}

}  // namespace

TEST(HostSession, FromADesktopKeysInTheWindowSectionPageTurnAndTheClosingScreen) {
  if (!HaveSessionTools()) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  testing_support::ScratchDir dir;
  CopyIssue("issue");
  Display display;
  ASSERT_GT(display.server, 0);
  std::string output;
  int code = RunSession(display, std::string(QM_BINARY_DIR) + "/quillmar issue", output);
  EXPECT_EQ(code, 0) << output;
  // The terminal's copy of the console: the prompt and the closing screen.
  EXPECT_NE(output.find(" Select Sound Card: "), std::string::npos) << output;
  EXPECT_NE(output.find("See you in Issue #2"), std::string::npos) << output;
  // The section's menu file was this run's own, beside the issue, and is gone.
  for (const auto& entry : fs::directory_iterator("issue"))
    EXPECT_NE(entry.path().filename().string().rfind("~menu~.tmp", 0), 0u) << entry.path() << " is left";
  // For a person to look at: the two text screens as the window showed them.
  std::system("cp prompt.png '" QM_BINARY_DIR "/host-session-prompt.png'; cp closing.png '" QM_BINARY_DIR
              "/host-session-closing.png'");
}

// Closing the window during the sound dialogue is a Ctrl-Break: "^C", exit
// code 255, at once (no last screen to wait on: the window is gone).
TEST(HostSession, ClosingTheWindowAtTheSoundPromptIsABreak) {
  if (!HaveSessionTools() || !Have("openbox")) GTEST_SKIP() << "needs Xvfb, xdotool, imagemagick and openbox";
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  testing_support::ScratchDir dir;
  Display display;
  ASSERT_GT(display.server, 0);
  std::string env = "DISPLAY=" + display.name + " ";
  std::thread reader([&] {
    std::system((env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 60 " QM_BINARY_DIR
                       "/quillmar " QM_BINARY_DIR "/issue </dev/null >out.txt 2>&1; echo $? >code.txt")
                    .c_str());
  });
  std::string id = Output(env + "timeout 20 xdotool search --sync --name '^Quillmar$' | head -1");
  EXPECT_FALSE(id.empty()) << "no window";
  for (int i = 0; i < 100 && Output("cat out.txt").find("Pro Audio Spectrum") == std::string::npos; i++)
    std::this_thread::sleep_for(100ms);
  // The window manager's close: Alt+F4 asks the window to close.
  for (int i = 0; i < 20 && !fs::exists("code.txt"); i++) {
    std::system((env + "timeout 5 xdotool windowactivate --sync " + id + " key alt+F4 >/dev/null 2>&1").c_str());
    std::this_thread::sleep_for(300ms);
  }
  reader.join();
  std::string output = Output("cat out.txt");
  EXPECT_EQ(Output("cat code.txt"), "255") << output;
  EXPECT_EQ(output.substr(output.size() >= 2 ? output.size() - 2 : 0), "^C") << output;
}

namespace {

// Every path under root with its size and modification time.
std::string Snapshot(const fs::path& root) {
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    out += entry.path().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  return out;
}

// A PNG file's width and height (from its header), 0 when it is not one.
std::pair<int, int> PngSize(const fs::path& path) {
  std::vector<unsigned char> b = testing_support::ReadFile(path.string());
  if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return {0, 0};
  auto word = [&](size_t at) { return b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; };
  return {word(16), word(20)};
}

}  // namespace

// The install into a temporary prefix: the programs, the sample issue, a
// valid desktop entry, the icons and the man pages; the installed reader,
// started from the home folder with no terminal and the install read-only,
// reads the installed issue, opens sections, and writes nothing under the
// prefix (its menu file goes to the per-user folder).
TEST(HostInstall, IntoATemporaryPrefixThenReadFromTheHomeFolder) {
  if (!HaveSessionTools()) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  testing_support::ScratchDir dir;
  fs::path prefix = fs::path(dir.path()) / "prefix";
  int status = 0;
  std::string log = testing_support::CommandOutput(
      "cmake --install '" QM_BINARY_DIR "' --prefix '" + prefix.string() + "' 2>&1", status);
  ASSERT_EQ(status, 0) << log;
  for (const char* file : {"bin/quillmar", "bin/qmpack", "share/quillmar/issue1/quillmar.dt0",
                           "share/quillmar/issue1/quillmar.dt5", "share/quillmar/issue1/SB16.DAT",
                           "share/applications/quillmar.desktop", "share/man/man1/quillmar.1",
                           "share/man/man1/qmpack.1"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    std::string name = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(PngSize(prefix / "share/icons/hicolor" / name / "apps/quillmar.png"), std::make_pair(size, size)) << name;
  }
  if (Have("desktop-file-validate")) {
    std::string problems = testing_support::CommandOutput(
        "desktop-file-validate '" + (prefix / "share/applications/quillmar.desktop").string() + "' 2>&1", status);
    EXPECT_EQ(status, 0) << problems;
    EXPECT_EQ(problems, "");
  }
  EXPECT_EQ(Output("'" + (prefix / "bin/quillmar").string() + "' --version"), "quillmar 1.0.0");

  // Read-only: for root, whom file modes do not stop, a read-only bind
  // mount in a mount namespace of the reader's own.
  std::system(("chmod -R a-w '" + prefix.string() + "'").c_str());
  std::string before = Snapshot(prefix);
  fs::create_directories("home");
  fs::current_path("home");
  std::string reader = "'" + (prefix / "bin/quillmar").string() + "'";
  std::string command = "env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME HOME='" + fs::current_path().string() + "' ";
  if (geteuid() == 0 && Have("unshare")) {
    std::string p = "'" + prefix.string() + "'";
    command += "unshare -m --propagation private sh -c \"mount --bind " + p + " " + p + " && mount -o remount,bind,ro " +
               p + " " + p + " && exec " + reader + "\"";
  } else {
    command += reader;
  }
  Display display;
  ASSERT_GT(display.server, 0);
  std::string output;
  int code = RunSession(display, command, output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("See you in Issue #2"), std::string::npos) << output;
  fs::current_path("..");
  EXPECT_EQ(Snapshot(prefix), before) << "something was written under the prefix";
  EXPECT_TRUE(fs::is_directory("home/.cache/quillmar")) << "no per-user folder for the menu file";
  std::system(("chmod -R u+w '" + prefix.string() + "'").c_str());
}
