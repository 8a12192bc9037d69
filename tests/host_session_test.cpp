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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace xsession;

namespace {

// The session: the sound prompt in the window, "0" typed into it, the main
// menu, the Coding section and its second page, back and quit with the right
// button, the closing screen in the window until a key. `command` starts the
// reader in the current folder; answers the reader's exit code (-1: none).
int RunSession(const Display& display, const std::string& command, std::string& output) {
  std::string env = "DISPLAY=" + display.name + " ";
  std::thread reader([&] {
    std::system((env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout -k 5 90 " + command +
                 " </dev/null >out.txt 2>&1; echo $? >code.txt")
                    .c_str());
  });
  struct Joiner {
    std::thread& t;
    ~Joiner() { t.join(); }
  } joiner{reader};
  auto code = ExitCode;
  Window w;
  w.env = env;
  w.id = Output(env + "timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
  EXPECT_FALSE(w.id.empty()) << "no window";
  if (w.id.empty()) return code();
  w.Measure();
  // The class a launcher matches with the desktop entry's StartupWMClass.
  if (Have("xprop")) {
    EXPECT_EQ(Output(env + "timeout 5 xprop -id " + w.id + " WM_CLASS"),
              "WM_CLASS(STRING) = \"quillmar\", \"quillmar\"");
  }
  auto at = [&](int x, int y) { return w.PointAt(x, y); };
  auto type = [&](const std::string& keys) {
    std::system((env + "timeout 5 xdotool windowactivate --sync " + w.id + " >/dev/null 2>&1; " + env +
                 "timeout 5 xdotool type --window " + w.id + " " + keys + " 2>/dev/null")
                    .c_str());
  };

  // The sound prompt, in text mode, in the window: the title on row 1.
  std::vector<unsigned char> prompt = w.WaitFor(
      [&](const auto& shot) { return w.InTextMode(shot) && w.ShowsText(shot, 1, " Select Sound Card: ", 7); });
  EXPECT_FALSE(prompt.empty()) << "no sound prompt in the window";
  if (prompt.empty()) return code();
  EXPECT_TRUE(w.ShowsText(prompt, 8, "   6. Pro Audio Spectrum", 7));
  std::system((env + "timeout 5 import -window " + w.id + " prompt.png").c_str());
  type("0");
  // The main menu, once it has faded in.
  std::vector<unsigned char> menu = w.Settled([&](const auto& shot) { return !w.InTextMode(shot); });
  EXPECT_FALSE(menu.empty()) << "the main menu did not appear";
  if (menu.empty()) return code();
  std::system((at(330, 200) + " && sleep 0.3 && " + env + "timeout 5 xdotool click 1").c_str());  // "Coding"
  std::vector<unsigned char> page1 =
      w.Settled([&](const auto& shot) { return Differs(w, menu, shot, 200, 96, 432, 112); });
  EXPECT_FALSE(page1.empty()) << "the Coding menu did not open";
  std::system(at(639, 250).c_str());  // push against the right edge
  // Row 6 left of the middle: the header's empty side on the first page, the
  // first item on the second; no pointer comes near it.
  std::vector<unsigned char> page2 =
      w.WaitFor([&](const auto& shot) { return Differs(w, page1, shot, 0, 96, 200, 112); });
  EXPECT_FALSE(page2.empty()) << "the page did not turn";
  std::system(
      (at(330, 250) + " && sleep 0.3 && " + env + "timeout 5 xdotool click 3").c_str());  // back to the main menu
  std::vector<unsigned char> back =
      w.WaitFor([&](const auto& shot) { return !w.InTextMode(shot) && !Differs(w, menu, shot, 200, 96, 432, 112); });
  EXPECT_FALSE(back.empty()) << "not the main menu again";
  std::system((env + "timeout 5 xdotool click 3").c_str());  // quit
  // The closing screen stays in the window, in white, until a key.
  std::vector<unsigned char> closing = w.WaitFor(
      [&](const auto& shot) { return w.InTextMode(shot) && w.ShowsText(shot, 8, "See you in Issue #2", 15); });
  EXPECT_FALSE(closing.empty()) << "no closing screen in the window";
  std::system((env + "timeout 5 import -window " + w.id + " closing.png").c_str());
  EXPECT_EQ(w.TitleStartingWith("Quillmar - press a key"), "Quillmar - press a key to close");
  EXPECT_EQ(code(), -1) << "the reader did not wait on its last screen";
  type("x");
  WaitUntil([&] { return code() != -1; }, 10s);
  output = Output("cat out.txt");
  return code();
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
// Without a session bus the reader starts none: a dbus-launch on the PATH
// that leaves a mark is never run.
TEST(HostSession, NoSessionBusIsStartedWhereTheDesktopHasNone) {
  if (!HaveSessionTools()) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  testing_support::ScratchDir dir;
  Display display;
  ASSERT_GT(display.server, 0);
  fs::create_directory("bin");
  {
    std::ofstream launcher("bin/dbus-launch");
    launcher << "#!/bin/sh\ntouch \"" << fs::absolute("launched").string() << "\"\nexit 1\n";
  }
  fs::permissions("bin/dbus-launch", fs::perms::owner_all);
  std::string command = "env -u DBUS_SESSION_BUS_ADDRESS PATH=\"" + fs::absolute("bin").string() +
                        ":$PATH\" DISPLAY=" + display.name +
                        " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout -k 2 20 " QM_BINARY_DIR
                        "/quillmar " QM_BINARY_DIR "/issue </dev/null >out.txt 2>&1 & echo $! >pid.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string id = Output("DISPLAY=" + display.name + " timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
  EXPECT_FALSE(id.empty()) << "no window";
  // The window is up, so SDL's video (which would start a bus) has run.
  int pid = std::atoi(Output("cat pid.txt").c_str());
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return kill(pid, 0) != 0; }, 10s)) << "the reader did not end";
  EXPECT_FALSE(fs::exists("launched")) << "the reader started a session bus of its own";
}

TEST(HostSession, ClosingTheWindowAtTheSoundPromptIsABreak) {
  if (!HaveSessionTools() || !Have("openbox")) GTEST_SKIP() << "needs Xvfb, xdotool, imagemagick and openbox";
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  testing_support::ScratchDir dir;
  Display display;
  ASSERT_GT(display.server, 0);
  std::string env = "DISPLAY=" + display.name + " ";
  std::thread reader([&] {
    std::system((env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout -k 5 60 " QM_BINARY_DIR
                       "/quillmar " QM_BINARY_DIR "/issue </dev/null >out.txt 2>&1; echo $? >code.txt")
                    .c_str());
  });
  std::string id = Output(env + "timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
  EXPECT_FALSE(id.empty()) << "no window";
  EXPECT_TRUE(
      WaitUntil([] { return Output("cat out.txt").find("Pro Audio Spectrum") != std::string::npos; }, 10s, 100ms));
  // The window manager's close: Alt+F4 asks the window to close (again, while
  // the window manager has not yet taken it).
  for (int i = 0; i < 20 && !fs::exists("code.txt"); i++) {
    std::system((env + "timeout 5 xdotool windowactivate --sync " + id + " key alt+F4 >/dev/null 2>&1").c_str());
    WaitUntil([] { return fs::exists("code.txt"); }, 1s);
  }
  reader.join();
  std::string output = Output("cat out.txt");
  EXPECT_EQ(Output("cat code.txt"), "255") << output;
  EXPECT_EQ(output.substr(output.size() >= 2 ? output.size() - 2 : 0), "^C") << output;
}

namespace {

// The moments ("wait", "present", ...) of a --timing log between two times
// of the steady clock, which the log is written on, in their order.
std::vector<std::string> TimedMoments(const std::string& log, std::chrono::steady_clock::time_point from,
                                      std::chrono::steady_clock::time_point to) {
  auto ns = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  };
  std::vector<std::string> moments;
  std::istringstream lines(log);
  std::string word;
  long long when = 0;
  std::string rest;
  while (lines >> word >> when && std::getline(lines, rest))
    if (when >= ns(from) && when <= ns(to)) moments.push_back(word);
  return moments;
}

}  // namespace

// Started as a desktop starts a program, standard input on /dev/null or
// closed, the reader rests between frames as it does with a terminal: on the
// sound prompt, the main menu and an article its clock stops for input, and
// from then on nothing is presented.
TEST(HostSession, WithoutStandardInputTheReaderRestsOnEveryScreen) {
  if (!HaveSessionTools() || !Have("openbox")) GTEST_SKIP() << "needs Xvfb, xdotool, imagemagick and openbox";
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  for (const char* input : {"</dev/null", "<&-"}) {
    SCOPED_TRACE(input);
    testing_support::ScratchDir dir;
    Display display;
    ASSERT_GT(display.server, 0);
    std::string env = "DISPLAY=" + display.name + " ";
    // pid.txt: the timeout that runs the reader (and passes a SIGTERM on to it).
    ReaderRun reader(
        env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 sh -c 'echo $$ >pid.txt; exec timeout -k 5 60 " +
        QM_BINARY_DIR "/quillmar --timing timing.txt " QM_BINARY_DIR "/issue " + input +
        "' >out.txt 2>&1; echo $? >code.txt");
    Window w;
    w.env = env;
    w.id = Output(env + "timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
    ASSERT_FALSE(w.id.empty()) << "no window";
    w.Measure();
    // Each screen is watched for 3 s once it has settled (the prompt's cursor
    // blinks for 3 s after it was written).
    auto rests = [&](const char* screen, std::chrono::milliseconds settle) {
      std::this_thread::sleep_for(settle);
      auto from = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(3s);
      auto to = std::chrono::steady_clock::now();
      std::vector<std::string> moments = TimedMoments(Output("cat timing.txt"), from, to);
      auto wait = std::find(moments.begin(), moments.end(), "wait");
      EXPECT_NE(wait, moments.end()) << screen << ": the clock never stopped for input";
      EXPECT_EQ(std::count(wait, moments.end(), "present"), 0) << screen << ": a frame presented while at rest";
    };
    std::vector<unsigned char> prompt = w.WaitFor(
        [&](const auto& shot) { return w.InTextMode(shot) && w.ShowsText(shot, 1, " Select Sound Card: ", 7); });
    ASSERT_FALSE(prompt.empty()) << "no sound prompt in the window";
    rests("the sound prompt", 3500ms);
    std::system((env + "timeout 5 xdotool windowactivate --sync " + w.id + " >/dev/null 2>&1; " + env +
                 "timeout 5 xdotool type --window " + w.id + " 0 2>/dev/null")
                    .c_str());
    ASSERT_FALSE(w.WaitFor([&](const auto& shot) { return !w.InTextMode(shot); }).empty()) << "no main menu";
    std::system((w.PointAt(300, 250)).c_str());
    rests("the main menu", 2000ms);
    std::system(
        (w.PointAt(300, 150) + " && sleep 0.3 && " + env + "timeout 5 xdotool click 1").c_str());  // Introduction
    rests("an article", 1500ms);
    EXPECT_EQ(Output("cat code.txt 2>/dev/null"), "") << "the reader ended early: " << Output("cat out.txt");
    reader.Stop();
  }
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
  for (const char* file :
       {"bin/quillmar", "bin/qmpack", "share/quillmar/issue1/quillmar.dt0", "share/quillmar/issue1/quillmar.dt5",
        "share/quillmar/issue1/SB16.DAT", "share/applications/quillmar.desktop", "share/man/man1/quillmar.1.gz",
        "share/man/man1/qmpack.1.gz"})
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
    command += "unshare -m --propagation private sh -c \"mount --bind " + p + " " + p +
               " && mount -o remount,bind,ro " + p + " " + p + " && exec " + reader + "\"";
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
