// The host reader's window under a window manager (openbox on Xvfb), as a
// person uses it with the mouse: page after page turned by pushing against
// an edge in a window of any size, the pointer confined to the window and
// let go with Ctrl+F10; fullscreen with Alt+Enter and back, the whole
// picture shown and clicks landing on the item under the pointer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "x_session.h"

using namespace xsession;
using namespace std::chrono_literals;

namespace {

using Shot = std::vector<unsigned char>;

// The reader on a copy of the sample issue, with no terminal, "0" typed at
// the sound prompt in the window, up to its main menu.
class ReaderWindow : public ::testing::Test {
 protected:
  void Start(const char* screen) {
    if (!HaveSessionTools() || !Have("openbox")) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and imagemagick";
    if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue" / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
    CopyIssue("issue");
    display_ = std::make_unique<Display>(screen);
    ASSERT_GT(display_->server, 0);
    ASSERT_GT(display_->manager, 0);
    w.env = "DISPLAY=" + display_->name + " ";
    std::string command = w.env + "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 90 " + QM_BINARY_DIR +
                          "/quillmar --exit-at-end issue </dev/null >out.txt 2>&1 & echo $! >pid.txt; wait $!; "
                          "echo $? >code.txt";
    reader_ = std::make_unique<ReaderRun>(command);
    w.id = Output(w.env + "timeout 20 xdotool search --sync --name '^Quillmar' | head -1");
    ASSERT_FALSE(w.id.empty()) << "no window";
    w.Measure();
    ASSERT_FALSE(w.WaitFor([&](const Shot& shot) { return w.InTextMode(shot); }).empty()) << "no sound prompt";
    Run("windowactivate --sync " + w.id);
    Run("type --window " + w.id + " 0");
    // The main menu once it has faded in.
    menu = w.Settled([&](const Shot& shot) { return !w.InTextMode(shot); });
    ASSERT_FALSE(menu.empty()) << "no main menu";
  }
  void TearDown() override { reader_.reset(); }
  void Run(const std::string& xdotool) { std::system((w.env + "xdotool " + xdotool + " >/dev/null 2>&1").c_str()); }
  // Moves the pointer over (x, y) of the program's screen and clicks.
  Shot ClickAt(int x, int y, int button, const std::function<bool(const Shot&)>& ready) {
    std::system((w.PointAt(x, y) + " && sleep 0.3 && " + w.env + "xdotool click " + std::to_string(button)).c_str());
    return w.Settled(ready);
  }
  // Right clicks, each once the one before has taken the reader a view back
  // (the title changed), until the reader has ended; its exit code.
  int Quit() {
    for (int i = 0; i < 8 && ExitCode() == -1; i++) {
      std::string before = w.Title();
      std::system((w.PointAt(320, 240) + " && " + w.env + "xdotool click 3").c_str());
      WaitUntil([&] { return ExitCode() != -1 || w.Title() != before; }, 5s, 100ms);
    }
    WaitUntil([] { return ExitCode() != -1; }, 10s);
    return ExitCode();
  }
  // The pointer's place on the X screen, horizontally, and the window's left
  // edge.
  int PointerX() { return Field(Output(w.env + "xdotool getmouselocation --shell"), "X="); }
  int WindowX() { return Field(Output(w.env + "xdotool getwindowgeometry --shell " + w.id), "X="); }
  int PointerY() { return Field(Output(w.env + "xdotool getmouselocation --shell"), "Y="); }
  int WindowY() { return Field(Output(w.env + "xdotool getwindowgeometry --shell " + w.id), "Y="); }
  // The window has been given a new size: its size once it has it.
  void AwaitWidth(int width) {
    WaitUntil(
        [&] {
          w.Measure();
          return w.width == width;
        },
        5s, 100ms);
  }
  // Once the window has settled after a change of size the reader puts the
  // pointer it holds back over its own (until then it follows no movement):
  // waits until the system pointer lies over the program's screen within
  // columns x0 to x1 and rows y0 to y1.
  void AwaitPointerOver(int x0, int x1, int y0, int y1) {
    int x = -1, y = -1;
    EXPECT_TRUE(WaitUntil(
        [&] {
          x = (PointerX() - WindowX() - w.left) / w.scale;
          y = (PointerY() - WindowY() - w.top) / w.scale;
          return x >= x0 && x <= x1 && y >= y0 && y <= y1;
        },
        5s))
        << "the pointer was not put back: it is over " << x << "," << y;
  }
  // The title once the reader has taken Ctrl+F10 (the title no longer says
  // how to let the pointer go).
  void AwaitPointerFreed() {
    EXPECT_EQ(
        w.TitleWhen([](const std::string& t) { return t.find("Ctrl+F10") == std::string::npos; }).find("Ctrl+F10"),
        std::string::npos);
  }
  // A value of xdotool's --shell output ("X=194" on a line of its own).
  static int Field(const std::string& shell, const std::string& name) {
    std::string lines = "\n" + shell;
    size_t at = lines.find("\n" + name);
    return at == std::string::npos ? -1 : std::atoi(lines.c_str() + at + 1 + name.size());
  }

  testing_support::ScratchDir dir_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<ReaderRun> reader_;
  Window w;
  Shot menu;
};

// The pixels of the program's screen that differ between two grabs, each
// read through its own window's geometry.
int Differing(const Window& wa, const Shot& a, const Window& wb, const Shot& b) {
  int n = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) n += wa.At(a, x, y) != wb.At(b, x, y);
  return n;
}

// The title row, where the main menu's title and a section's header stand.
bool TitleDiffers(const Window& w, const Shot& a, const Shot& b) { return Differs(w, a, b, 200, 96, 432, 112); }
// Rows 6 to 23 left of the middle: the text of a page.
bool TextDiffers(const Window& w, const Shot& a, const Shot& b) { return Differs(w, a, b, 0, 96, 320, 384); }

}  // namespace

TEST_F(ReaderWindow, PushingAgainstAnEdgeTurnsPageAfterPageInAWindowOfAnySize) {
  Start("1024x768x24");
  if (IsSkipped() || HasFatalFailure()) return;
  // Coding, then its first item: an article of many pages.
  Shot coding = ClickAt(330, 200, 1, [&](const Shot& s) { return TitleDiffers(w, menu, s); });
  ASSERT_FALSE(coding.empty()) << "the Coding menu did not open";
  Shot page = ClickAt(330, 152, 1, [&](const Shot& s) { return TextDiffers(w, coding, s); });
  ASSERT_FALSE(page.empty()) << "the article did not open";
  // Each push moves the mouse far to the right, as a hand keeps pushing: the
  // pointer stays in the window and every push turns a page.
  auto push = [&](const char* where) {
    for (int i = 0; i < 5; i++) {
      Run("mousemove_relative -- 400 0");
      Shot next = w.Settled([&](const Shot& s) { return TextDiffers(w, page, s); });
      ASSERT_FALSE(next.empty()) << where << ": push " << i + 1 << " turned no page";
      EXPECT_LT(PointerX(), WindowX() + w.width) << where << ": the pointer left the window";
      page = next;
    }
  };
  push("640 x 480");
  // A larger window, away from the screen's edge: the picture at scale 1
  // between black bars.
  Run("windowmove " + w.id + " 20 40");
  Run("windowsize " + w.id + " 800 560");
  AwaitWidth(800);
  ASSERT_EQ(w.width, 800);
  AwaitPointerOver(630, 639, 96, 383);  // where the last turn put it
  page = w.Settled([&](const Shot& s) { return s.size() == static_cast<size_t>(w.width) * w.height * 3; });
  ASSERT_FALSE(page.empty());
  push("800 x 560");
  // Ctrl+F10 lets the pointer go: a push now leaves the window.
  Run("key ctrl+F10");
  AwaitPointerFreed();
  Run("mousemove_relative -- 200 0");
  EXPECT_TRUE(WaitUntil([&] { return PointerX() >= WindowX() + w.width; }, 5s))
      << "Ctrl+F10 did not let the pointer go";
  EXPECT_EQ(Quit(), 0) << Output("cat out.txt");
}

// The pointer is free until the first click in the window, which also
// opens what it clicks; from then on it is held, and the title says how to
// let it go; Ctrl+F10 lets it go.
TEST_F(ReaderWindow, TheMouseIsHeldFromTheFirstClickAndTheTitleSaysHowToLetItGo) {
  Start("1024x768x24");
  if (IsSkipped() || HasFatalFailure()) return;
  auto below = [&] { return WindowY() + w.height + 40; };
  EXPECT_EQ(w.TitleStartingWith("Quillmar Issue #1"), "Quillmar Issue #1 - Main Menu");
  // Looking only: the pointer goes out of the window, below it.
  Run("mousemove " + std::to_string(WindowX() + 100) + " " + std::to_string(below()));
  EXPECT_TRUE(WaitUntil([&] { return PointerY() >= WindowY() + w.height; }, 5s))
      << "the pointer is held before any click";
  // The first click opens Coding and holds the pointer.
  Shot coding = ClickAt(330, 200, 1, [&](const Shot& s) { return TitleDiffers(w, menu, s); });
  ASSERT_FALSE(coding.empty()) << "the first click did not open Coding";
  // The title says so once the window holds it: a push down stays inside.
  EXPECT_EQ(w.TitleStartingWith("Quillmar - Coding - page 1 of 2 - "),
            "Quillmar - Coding - page 1 of 2 - Ctrl+F10 frees the mouse");
  Run("mousemove_relative -- 0 2000");
  EXPECT_LT(PointerY(), WindowY() + w.height) << "the pointer is not held after the click";
  Run("key ctrl+F10");
  AwaitPointerFreed();
  EXPECT_EQ(w.Title(), "Quillmar - Coding - page 1 of 2");
  Run("mousemove_relative -- 0 2000");
  EXPECT_TRUE(WaitUntil([&] { return PointerY() >= WindowY() + w.height; }, 5s))
      << "Ctrl+F10 did not let the pointer go";
  EXPECT_EQ(Quit(), 0) << Output("cat out.txt");
}

TEST_F(ReaderWindow, FullscreenAndBackShowTheWholePictureAndClicksHitTheItemUnderThePointer) {
  // A screen on which fullscreen is twice the window's scale.
  Start("1280x1024x24");
  if (IsSkipped() || HasFatalFailure()) return;
  Shot coding = ClickAt(330, 200, 1, [&](const Shot& s) { return TitleDiffers(w, menu, s); });
  ASSERT_FALSE(coding.empty()) << "the Coding menu did not open";
  ASSERT_FALSE(ClickAt(330, 250, 3, [&](const Shot& s) { return !TitleDiffers(w, menu, s); }).empty());
  // The pointer over "Coding" in the window (its row lit), then fullscreen.
  std::system(w.PointAt(330, 200).c_str());
  const Window windowed = w;
  Shot over = w.Settled([&](const Shot& s) { return w.RowLit(s, 12); });
  ASSERT_FALSE(over.empty()) << "the pointer is not over Coding";
  auto resizeTo = [&](int width) {
    AwaitWidth(width);
    return w.Settled([&](const Shot& s) { return s.size() == static_cast<size_t>(w.width) * w.height * 3; });
  };
  Run("key alt+Return");
  Shot full = resizeTo(1280);
  ASSERT_EQ(w.width, 1280);
  ASSERT_EQ(w.scale, 2);
  // The whole picture at twice the size, the pointer still over "Coding".
  EXPECT_EQ(Differing(windowed, over, w, full), 0);
  // A click without moving opens the section under the pointer.
  Run("click 1");
  Shot fullCoding = w.Settled([&](const Shot& s) { return TitleDiffers(w, full, s); });
  ASSERT_FALSE(fullCoding.empty()) << "the click opened nothing";
  EXPECT_EQ(Differing(windowed, coding, w, fullCoding), 0) << "not the Coding menu";
  // Back in the window: the same picture, and a click lands where it points.
  Run("key alt+Return");
  Shot back = resizeTo(640);
  ASSERT_EQ(w.width, 640);
  EXPECT_EQ(Differing(windowed, coding, w, back), 0);
  ASSERT_FALSE(ClickAt(330, 250, 3, [&](const Shot& s) { return !TitleDiffers(w, menu, s); }).empty());
  Shot again = ClickAt(330, 200, 1, [&](const Shot& s) { return TitleDiffers(w, menu, s); });
  EXPECT_EQ(Differing(windowed, coding, w, again), 0) << "not the Coding menu";
  EXPECT_EQ(Quit(), 0) << Output("cat out.txt");
}
