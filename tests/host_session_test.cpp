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

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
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
  auto shot = [&](const char* file) { std::system((env + "import -window " + window + " " + file).c_str()); };

  std::this_thread::sleep_for(1800ms);  // the fade-in
  std::system((at(330, 200) + " && sleep 0.3 && " + env + "xdotool click 1").c_str());  // Coding
  std::this_thread::sleep_for(700ms);
  shot("menu-page1.png");
  std::system((at(639, 250)).c_str());  // push against the right edge
  std::this_thread::sleep_for(700ms);
  shot("menu-page2.png");
  std::system((at(330, 250) + " && sleep 0.3 && " + env + "xdotool click 3").c_str());  // back to the main menu
  std::this_thread::sleep_for(700ms);
  shot("main-menu.png");
  std::system((env + "xdotool click 3").c_str());  // quit
  session.reader.join();

  std::string code = Output("cat code.txt");
  EXPECT_EQ(code, "0") << Output("cat out.txt");
  EXPECT_NE(Output("cat out.txt").find("See you in Issue #2"), std::string::npos);
  auto bytes = [](const char* f) { return testing_support::ReadFile(f); };
  ASSERT_FALSE(bytes("menu-page1.png").empty());
  EXPECT_NE(bytes("menu-page1.png"), bytes("menu-page2.png")) << "the page did not turn";
  EXPECT_NE(bytes("menu-page2.png"), bytes("main-menu.png"));
  EXPECT_FALSE(fs::exists("~menu~.tmp"));
  if (std::getenv("QM_KEEP_SHOTS")) {
    for (const char* f : {"menu-page1.png", "menu-page2.png", "main-menu.png"}) fs::copy_file(f, std::string("/tmp/host-") + f, fs::copy_options::overwrite_existing);
  }
}
