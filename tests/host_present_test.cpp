// The host reader's frames as the window gets them, whatever draws them:
// its own surface (the reader's choice where SDL would draw in software),
// SDL's software renderer, OpenGL. Each is given the frames in the window's
// own pixel format, so that nothing converts them pixel by pixel on the way
// (the reader's --verbose line names both formats), and each shows what the
// simulated PC shows, pixel for pixel, while only the rows that change are
// drawn again: the main menu once faded in, its highlight moved by the
// pointer (two palette entries and the pointer's rows), a section opened.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "rgb_png.h"
#include "test_support.h"
#include "x_session.h"

using namespace xsession;
using namespace std::chrono_literals;

namespace {

const char kSimScript[] = R"(key 0
wait 240
point 300 152
wait 30
shot main.png
point 300 200
wait 30
shot lit.png
click left
wait 60
shot section.png
)";

// The pixels of the program's screen in a grab of the window that differ
// from a screenshot of the simulated PC.
int Differing(const Window& w, const std::vector<unsigned char>& shot, const testpng::RgbImage& sim) {
  if (sim.width != 640 || sim.height != 480) return 640 * 480;
  int n = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const unsigned char* p = &sim.rgb[(static_cast<size_t>(y) * 640 + x) * 3];
      n += w.At(shot, x, y) != static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
  return n;
}

struct Drawer {
  const char* what;
  const char* env;    // for the reader
  const char* drawn;  // what its --verbose line says draws the frames
  bool needsOpenGl;   // a renderer that may be missing here
};

}  // namespace

TEST(HostPresent, FramesInTheWindowsOwnFormatShowWhatTheSimulatedPcShows) {
  if (!HaveSessionTools()) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  testing_support::ScratchDir dir;
  CopyIssue("sim");
  CopyIssue("issue");
  std::ofstream("sim/script.txt") << kSimScript;
  std::system("cd sim && '" QM_BINARY_DIR
              "/quillmar-sim' --script script.txt >/dev/null 2>&1");  // 124: the script ran out
  testpng::RgbImage main = testpng::ReadRgb("sim/main.png"), lit = testpng::ReadRgb("sim/lit.png"),
                    section = testpng::ReadRgb("sim/section.png");
  ASSERT_FALSE(main.rgb.empty() || lit.rgb.empty() || section.rgb.empty()) << "no screenshots from the simulated PC";
  const Drawer drawers[] = {
      {"the window's surface", "", "into its surface", false},
      {"SDL's software renderer", "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 ",
       "with renderer software", false},
      {"OpenGL", "SDL_RENDER_DRIVER=opengl ", "with renderer opengl", true},
  };
  for (const Drawer& drawer : drawers) {
    SCOPED_TRACE(drawer.what);
    Display display;
    ASSERT_GT(display.server, 0);
    Window w;
    w.env = "DISPLAY=" + display.name + " ";
    std::string command = w.env + drawer.env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 60 " +
                          QM_BINARY_DIR + "/quillmar --verbose issue </dev/null >out.txt 2>err.txt & echo $! >pid.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct Stop {
      ~Stop() { std::system("kill $(cat pid.txt) 2>/dev/null; sleep 0.3"); }
    } stop;
    w.id = Output(w.env + "timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
    ASSERT_FALSE(w.id.empty()) << "no window";
    w.Measure();
    std::string log = Output("cat err.txt");
    std::smatch said;
    ASSERT_TRUE(std::regex_search(
        log, said, std::regex("frames in (\\S+) for a (\\S+) window, drawn (into its surface|with renderer \\w+)")))
        << log;
    if (drawer.needsOpenGl && said[3] != drawer.drawn) {
      std::printf("%s: not here (%s)\n", drawer.what, log.c_str());
      continue;
    }
    EXPECT_EQ(said[3], drawer.drawn);
    EXPECT_EQ(said[1], said[2]) << "the frames are converted on their way to the window";
    ASSERT_FALSE(w.WaitFor([&](const auto& shot) { return w.InTextMode(shot); }).empty()) << "no sound prompt";
    std::system((w.env + "timeout 5 xdotool windowactivate --sync " + w.id + " >/dev/null 2>&1; " + w.env +
                 "timeout 5 xdotool type --window " + w.id + " 0")
                    .c_str());
    // The pointer is moved once the menu has faded in and the program reads it.
    ASSERT_FALSE(w.WaitFor([&](const auto& shot) { return !w.InTextMode(shot); }).empty()) << "no main menu";
    std::this_thread::sleep_for(1500ms);
    std::system(w.PointAt(300, 152).c_str());
    EXPECT_FALSE(w.WaitFor([&](const auto& shot) { return Differing(w, shot, main) == 0; }).empty())
        << "not the main menu: " << Differing(w, w.Grab(), main) << " pixels differ";
    std::system(w.PointAt(300, 200).c_str());
    EXPECT_FALSE(w.WaitFor([&](const auto& shot) { return Differing(w, shot, lit) == 0; }).empty())
        << "not the highlight moved: " << Differing(w, w.Grab(), lit) << " pixels differ";
    std::system((w.env + "timeout 5 xdotool click 1").c_str());
    EXPECT_FALSE(w.WaitFor([&](const auto& shot) { return Differing(w, shot, section) == 0; }).empty())
        << "not the section: " << Differing(w, w.Grab(), section) << " pixels differ";
  }
}
