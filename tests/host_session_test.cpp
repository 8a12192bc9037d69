// The host reader driven as a person would: a real window under Xvfb, the
// mouse moved and clicked with xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
  std::string name;
  Display() {
    for (int n = 140 + getpid() % 50; n < 240; n++) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      name = ":" + std::to_string(n);
      server = fork();
      if (server == 0) {
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", (char*)nullptr);
        _exit(127);
      }
      for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); i++) std::this_thread::sleep_for(50ms);
      return;
    }
  }
  ~Display() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
};

}  // namespace

TEST(HostSession, MenuSectionPageTurnAndQuitWithTheMouse) {
  if (!Have("Xvfb") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
  fs::path built = fs::path(QM_BINARY_DIR) / "issue";
  if (!fs::exists(built / "quillmar.dt0")) GTEST_SKIP() << "no sample issue at " << built;
  testing_support::ScratchDir dir;
  for (const auto& entry : fs::directory_iterator(built))
    if (entry.is_regular_file() && entry.path().extension() != ".png") fs::copy_file(entry.path(), entry.path().filename());

  Display display;
  ASSERT_GT(display.server, 0);
  std::string env = "DISPLAY=" + display.name + " ";
  // The reader reads "0" (no sound) from a pipe that stays open while the
  // mouse does the rest.
  ASSERT_EQ(mkfifo("keys", 0600), 0);
  // Leak checks stay with the simulated PC's runs: here SDL's X11 and D-Bus
  // libraries, loaded and unloaded at run time, keep allocations of their own.
  std::string command = env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 40 " + QM_BINARY_DIR +
                        "/quillmar < keys > out.txt 2>&1; echo $? > code.txt";
  // Whatever happens below, the pipe is closed (the reader then stops at its
  // next key read) and the reader waited for.
  struct Session {
    std::thread reader;
    FILE* keys = nullptr;
    ~Session() {
      if (keys) std::fclose(keys);
      if (reader.joinable()) reader.join();
    }
  } session;
  session.reader = std::thread([command] { std::system(command.c_str()); });
  session.keys = std::fopen("keys", "w");
  ASSERT_NE(session.keys, nullptr);
  std::fputc('0', session.keys);
  std::fflush(session.keys);

  std::string window = Output(env + "timeout 10 xdotool search --sync --name '^Quillmar$' | head -1");
  ASSERT_FALSE(window.empty()) << "no window";
  std::string geometry = Output(env + "xdotool getwindowgeometry --shell " + window);
  int width = 640;
  if (size_t at = geometry.find("WIDTH="); at != std::string::npos) width = std::atoi(geometry.c_str() + at + 6);
  int scale = std::max(1, width / 640);
  auto at = [&](int x, int y) {
    return env + "xdotool mousemove --window " + window + " " + std::to_string(x * scale) + " " + std::to_string(y * scale);
  };
  // The window's pixels, raw RGB, and whether a region of them (in the
  // program's pixels) differs between two grabs.
  auto grab = [&]() {
    std::system((env + "import -window " + window + " -depth 8 rgb:shot.rgb").c_str());
    return testing_support::ReadFile("shot.rgb");
  };
  auto regionDiffers = [&](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x0, int y0,
                           int x1, int y1) {
    size_t stride = static_cast<size_t>(width) * 3;
    for (int y = y0 * scale; y < y1 * scale; y++)
      for (int x = x0 * scale; x < x1 * scale; x++) {
        size_t i = y * stride + x * 3;
        if (i + 2 >= a.size() || i + 2 >= b.size()) return true;
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) return true;
      }
    return false;
  };
  // Waits (up to 10 s) until the whole window differs from before and then
  // holds still for a moment.
  auto waitForChange = [&](const std::vector<unsigned char>& before) {
    for (int tries = 0; tries < 100; tries++) {
      std::this_thread::sleep_for(100ms);
      std::vector<unsigned char> now = grab();
      if (now.empty() || now == before) continue;
      for (int settle = 0; settle < 30; settle++) {
        std::this_thread::sleep_for(150ms);
        std::vector<unsigned char> later = grab();
        if (later == now) return now;
        now = later;
      }
      return now;
    }
    return std::vector<unsigned char>();
  };

  std::vector<unsigned char> black = grab();
  std::vector<unsigned char> menu = waitForChange(black);  // the fade-in
  ASSERT_FALSE(menu.empty()) << "the main menu did not appear";
  std::system((at(330, 200) + " && sleep 0.3").c_str());  // over "Coding"
  std::vector<unsigned char> over = waitForChange(menu);
  std::system((env + "xdotool click 1").c_str());
  std::vector<unsigned char> page1 = waitForChange(over);
  ASSERT_FALSE(page1.empty()) << "the Coding menu did not open";
  std::system(at(639, 250).c_str());  // push against the right edge
  std::vector<unsigned char> page2 = waitForChange(page1);
  ASSERT_FALSE(page2.empty());
  // Row 6 left of the middle: the header's empty side on the first page, the
  // first item on the second; no pointer comes near it.
  EXPECT_TRUE(regionDiffers(page1, page2, 0, 96, 200, 112)) << "the page did not turn";
  std::system((at(330, 250) + " && sleep 0.3 && " + env + "xdotool click 3").c_str());  // back to the main menu
  std::vector<unsigned char> back = waitForChange(page2);
  ASSERT_FALSE(back.empty());
  // The title row: the main menu's title, the Coding menu's header.
  EXPECT_TRUE(regionDiffers(menu, page1, 200, 96, 432, 112));
  EXPECT_FALSE(regionDiffers(menu, back, 200, 96, 432, 112)) << "not the main menu again";
  std::system((env + "xdotool click 3").c_str());  // quit
  session.reader.join();

  std::string code = Output("cat code.txt");
  EXPECT_EQ(code, "0") << Output("cat out.txt");
  EXPECT_NE(Output("cat out.txt").find("See you in Issue #2"), std::string::npos);
  EXPECT_FALSE(fs::exists("~menu~.tmp"));
}
