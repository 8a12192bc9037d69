// The second issue (tests/issue2, with a layout of its own) in the host
// reader's real window on Xvfb, as a person reads it: its main menu, its own
// section with the 67th article, its closing screen; the window's title and
// the text mirror say where the reader is. And a live preview's build
// errors: on the screen and in the title while the first build fails, in
// the title when a later one does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "test_support.h"
#include "x_session.h"

using namespace xsession;
using namespace std::chrono_literals;

namespace {

std::string Slurp(const std::string& name) {
  std::vector<unsigned char> bytes = testing_support::ReadFile(name);
  return std::string(bytes.begin(), bytes.end());
}

// The text mirror's output holds text (up to 20 s).
bool OutputHolds(const std::string& text) {
  return WaitUntil([&] { return Slurp("out.txt").find(text) != std::string::npos; }, 20s, 100ms);
}

}  // namespace

TEST(HostSecondIssue, ItsMenuItsSectionWithThe67thArticleAndItsClosingScreen) {
  if (!HaveSessionTools()) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
  testing_support::ScratchDir dir;
  std::string build =
      std::string(QM_BINARY_DIR) + "/qmpack build '" + QM_SOURCE_DIR + "/tests/issue2' issue >/dev/null";
  ASSERT_EQ(std::system(build.c_str()), 0);
  Display display;
  ASSERT_GT(display.server, 0);
  Window w;
  w.env = "DISPLAY=" + display.name + " ";
  std::string command = w.env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 90 " + QM_BINARY_DIR +
                        "/quillmar --exit-at-end --text-mirror issue </dev/null >out.txt 2>err.txt & echo $! >pid.txt;"
                        " wait $!; echo $? >code.txt";
  ReaderRun reader(command);
  w.id = Output(w.env + "timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
  ASSERT_FALSE(w.id.empty()) << "no window";
  w.Measure();
  auto run = [&](const std::string& xdotool) {
    std::system((w.env + "xdotool " + xdotool + " >/dev/null 2>&1").c_str());
  };
  auto clickAt = [&](int x, int y, int button) {
    std::system((w.PointAt(x, y) + " && sleep 0.3 && " + w.env + "xdotool click " + std::to_string(button)).c_str());
  };
  EXPECT_FALSE(w.WaitFor([&](const std::vector<unsigned char>& shot) { return w.InTextMode(shot); }).empty());
  run("windowactivate --sync " + w.id);
  run("type --window " + w.id + " 0");
  EXPECT_NE(w.TitleHolding("Main Menu").find("Main Menu"), std::string::npos);
  // The mirror writes the menu once the program has settled on it.
  EXPECT_TRUE(OutputHolds("Lighthouse Review #2 - Main Menu\n")) << Slurp("out.txt");

  clickAt(300, 160, 1);  // Harbour Lights
  EXPECT_NE(w.TitleHolding("Harbour Lights - page").find("Harbour Lights - page 1 of 1"), std::string::npos);
  clickAt(300, 144, 1);  // its first item: article 67
  std::string title = w.TitleHolding("Sixty-Seventh");
  EXPECT_NE(title.find("The Sixty-Seventh Article - page 1 of 1"), std::string::npos) << title;
  EXPECT_TRUE(OutputHolds("Issue 1 stopped at 66.\n")) << Slurp("out.txt");
  clickAt(320, 240, 3);  // back to the section
  EXPECT_NE(w.TitleHolding("Harbour Lights - page").find("Harbour Lights - page 1 of 1"), std::string::npos);
  clickAt(320, 240, 3);  // and to the main menu
  EXPECT_NE(w.TitleHolding("Main Menu").find("Main Menu"), std::string::npos);
  clickAt(300, 272, 1);  // Quit, row 17
  WaitUntil([] { return fs::exists("code.txt"); }, 10s);
  reader.Join();
  EXPECT_EQ(Slurp("code.txt"), "0\n") << Slurp("err.txt");
  EXPECT_NE(Slurp("out.txt").find("Lighthouse Review #2 was kept by the Keeper.\n\nThanks for reading.\n"
                                  "Issue 3 when the fog lifts."),
            std::string::npos)
      << Slurp("out.txt");
}

TEST(HostWatch, ABuildErrorShowsInTheWindowsTitleUntilTheNextGoodSave) {
  if (!HaveSessionTools()) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
  testing_support::ScratchDir dir;
  ASSERT_EQ(std::system((std::string(QM_BINARY_DIR) + "/qmpack new src >/dev/null").c_str()), 0);
  std::string article = Slurp("src/articles/01-welcome.txt");
  std::string broken = article;
  broken.replace(broken.find("title = \"Welcome\""), 17, "title = \"Welcome {9}\"");
  std::ofstream("src/articles/01-welcome.txt") << broken;
  Display display;
  ASSERT_GT(display.server, 0);
  Window w;
  w.env = "DISPLAY=" + display.name + " ";
  std::string command = w.env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 XDG_RUNTIME_DIR=" + dir.path() +
                        " timeout --foreground 90 " + QM_BINARY_DIR +
                        "/quillmar --exit-at-end --watch src </dev/null >out.txt 2>err.txt & echo $! >pid.txt;"
                        " wait $!; echo $? >code.txt";
  ReaderRun reader(command);
  w.id = Output(w.env + "timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
  ASSERT_FALSE(w.id.empty()) << "no window";
  w.Measure();
  // The first build fails: its error in the title and on the text screen,
  // until a save builds.
  std::string title = w.TitleHolding("build error");
  const std::string error = "articles/01-welcome.txt:2:18: unknown markup";
  EXPECT_NE(title.find(error), std::string::npos) << title;
  EXPECT_FALSE(w.WaitFor([&](const std::vector<unsigned char>& shot) {
                  return w.ShowsText(shot, 1, "The sources do not build yet", 15) && w.ShowsText(shot, 3, error, 12);
                }).empty());
  std::ofstream("src/articles/01-welcome.txt") << article;
  EXPECT_NE(w.TitleHolding("sound card").find("Quillmar - sound card"), std::string::npos);
  EXPECT_FALSE(w.WaitFor([&](const std::vector<unsigned char>& shot) {
                  return w.ShowsText(shot, 1, " Select Sound Card: ", 7);
                }).empty());
  std::system(
      (w.env + "xdotool windowactivate --sync " + w.id + " type --window " + w.id + " 0 >/dev/null 2>&1").c_str());
  EXPECT_NE(w.TitleHolding("Main Menu").find("Main Menu"), std::string::npos);

  // A later error: in the title, the last good issue on screen.
  std::ofstream("src/articles/01-welcome.txt") << broken;
  title = w.TitleHolding("build error");
  EXPECT_NE(title.find("Quillmar - build error: "), std::string::npos) << title;
  EXPECT_NE(title.find("01-welcome.txt:2:18: unknown markup"), std::string::npos) << title;
  std::ofstream("src/articles/01-welcome.txt") << article;
  title = w.TitleHolding("Main Menu");
  EXPECT_EQ(title.find("build error"), std::string::npos) << title;

  // A SIGTERM is a Ctrl-Break; the private folder goes with the reader.
  // (timeout passes it on once with --foreground; else to its whole
  // process group too, and a second SIGTERM ends the reader at once.)
  reader.Stop();
  EXPECT_EQ(Slurp("code.txt"), "255\n") << Slurp("err.txt");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("quillmar-watch-", 0), std::string::npos) << entry.path();
}
