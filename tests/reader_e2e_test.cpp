// The whole reader on the simulated PC, driven by scripts, on a small
// fixture issue whose articles have the lengths that matter for paging.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "program/content/article_index.h"
#include "sim_run.h"
#include "test_support.h"

namespace fs = std::filesystem;
using simrun::Folder;
using simrun::Result;
using simrun::RunSim;

namespace {

int FixtureLines(int n) {
  switch (n) {
    case 6: return 41;    // Introduction: total 40
    case 50: return 100;  // About us!: total 99
    case 51: return 1;    // Final Notes: a single line, total 0
    case 12: return 10;   // the first poem fits on one page
    default: return 3;
  }
}

int FirstLine(int n) {
  int first = 0;
  for (int a = 1; a < n; a++) first += FixtureLines(a);
  return first;
}

// The article (or menu) record offsets that pages were read from, in order:
// each page's seek after an open, as (file, record).
std::vector<std::pair<std::string, int>> PageSeeks(const Result& r) {
  std::vector<std::pair<std::string, int>> seeks;
  std::istringstream in(r.trace);
  std::string line, file;
  while (std::getline(in, line)) {
    if (line.rfind("DosOpen ", 0) == 0) file = line.substr(8, line.find(' ', 8) - 8);
    if (line.rfind("DosSeek ", 0) == 0) {
      unsigned handle, position;
      if (std::sscanf(line.c_str(), "DosSeek %u %u", &handle, &position) == 2)
        seeks.push_back({file, static_cast<int>(position / 80)});
    }
  }
  return seeks;
}

// The offsets within article n of its page reads.
std::vector<int> ArticleOffsets(const Result& r, int n) {
  std::vector<int> offsets;
  int first = FirstLine(n), end = first + FixtureLines(n) - 1;
  for (auto& [file, record] : PageSeeks(r))
    if (file == "quillmar.dt2" && record >= first && record <= end) offsets.push_back(record - first);
  return offsets;
}

// What the console shows after its last clear.
std::vector<std::string> LastScreen(const std::string& output) {
  size_t clear = output.rfind("\f\n");
  std::string screen = clear == std::string::npos ? output : output.substr(clear + 2);
  std::vector<std::string> lines;
  std::istringstream in(screen);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string Row(int row) { return std::to_string(16 * row + 8); }

const char kStart[] = "key 0\nwait 80\n";

class Reader : public ::testing::Test {
 protected:
  void SetUp() override { simrun::BuildFixtureIssue(dir_.path / "issue", FixtureLines); }
  fs::path issue() const { return dir_.path / "issue"; }
  Folder dir_;
};

}  // namespace

TEST_F(Reader, ATourFromTheFirstPromptToTheClosingScreen) {
  std::string script = std::string(kStart) +
                       "dac fade.dac\n"
                       "point 300 " +
                       Row(9) +
                       "\nwait 2\ndac light.dac\n"
                       // Introduction, paged forward and back.
                       "click left\nwait 5\npoint 639 200\nwait 3\npoint 639 200\nwait 3\npoint 639 200\nwait 3\n"
                       "point 0 200\nwait 3\npoint 0 200\nwait 3\nclick right\nwait 5\n"
                       // Coding: an item from the first page, then one from the second.
                       "point 300 " +
                       Row(12) +
                       "\nwait 2\nclick left\nwait 5\n"
                       "point 300 " +
                       Row(9) +
                       "\nwait 2\nclick left\nwait 5\nclick right\nwait 5\n"
                       "point 639 200\nwait 3\npoint 300 " +
                       Row(6) +
                       "\nwait 2\nclick left\nwait 5\nclick right\nwait 5\n"
                       "click right\nwait 5\n"
                       // Poems, a menu of four items, left again.
                       "point 300 " +
                       Row(15) +
                       "\nwait 2\nclick left\nwait 5\nclick right\nwait 5\n"
                       "point 300 " +
                       Row(20) + "\nwait 2\nclick left\nwait 120\n";
  Result r = RunSim(issue(), script);
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;

  std::vector<unsigned char> fade = testing_support::ReadFile((issue() / "fade.dac").string());
  ASSERT_EQ(fade.size(), 768u);
  EXPECT_EQ(fade[3 * 200], 63);  // entries 147 to 254 are white once faded in
  std::vector<unsigned char> light = testing_support::ReadFile((issue() / "light.dac").string());
  EXPECT_EQ(light[3 * 132 + 2], 0);   // "Introduction" (row 9) is yellow
  EXPECT_EQ(light[3 * 138 + 2], 63);  // "Poems" is white again

  EXPECT_EQ(ArticleOffsets(r, 6), (std::vector<int>{0, 18, 23, 5, 0}));
  // Coding: item 1 is article 2, item 7 (row 6 of the second page) is 25.
  std::vector<std::string> files;
  for (auto& [file, record] : PageSeeks(r)) files.push_back(file + ":" + std::to_string(record));
  auto position = [&](const std::string& what) { return std::find(files.begin(), files.end(), what) - files.begin(); };
  std::string menuPage1 = "~menu~.tmp:0", menuPage2 = "~menu~.tmp:9";
  std::string article2 = "quillmar.dt2:" + std::to_string(FirstLine(2));
  std::string article25 = "quillmar.dt2:" + std::to_string(FirstLine(25));
  EXPECT_LT(position(menuPage1), position(article2));
  EXPECT_LT(position(article2), position(menuPage2));
  EXPECT_LT(position(menuPage2), position(article25));
  EXPECT_NE(position(article25), static_cast<long>(files.size())) << testing::PrintToString(files);
  EXPECT_EQ(std::count(files.begin(), files.end(), menuPage1), 4);  // first show, after each article, Poems

  std::vector<std::string> screen = LastScreen(r.output);
  ASSERT_EQ(screen.size(), 9u) << r.output;
  EXPECT_EQ(screen[1], "");
  EXPECT_EQ(screen[3], "All code and graphics are one man's work, so.. dont flame me!");
  EXPECT_EQ(screen[5].rfind("Critics and sugestions should be send to: ", 0), 0u);
  EXPECT_EQ(screen[8], "See you in Issue #2");
  EXPECT_FALSE(fs::exists(issue() / "~menu~.tmp"));
}

TEST_F(Reader, PagingOffsetsAndTheEdges) {
  struct Case {
    int row, article;
    std::string moves;
    std::vector<int> offsets;
  } cases[] = {
      // About us!: 100 lines, forward to the clamped last page and back.
      {10, 50, std::string(6, 'R') + std::string(6, 'L'), {0, 18, 36, 54, 72, 82, 64, 46, 28, 10, 0}},
      // Final Notes: a single line; neither edge turns anything.
      {18, 51, "RRLL", {0}},
      // Introduction: pushing at the far edge on the last page does nothing more.
      {9, 6, "RRRRR", {0, 18, 23}},
  };
  for (const Case& c : cases) {
    std::string script = std::string(kStart) + "point 300 " + Row(c.row) + "\nwait 2\nclick left\nwait 5\n";
    for (char m : c.moves) script += m == 'R' ? "point 639 200\nwait 3\n" : "point 0 200\nwait 3\n";
    script += "click right\nwait 5\nclick right\nwait 100\n";
    Result r = RunSim(issue(), script);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ArticleOffsets(r, c.article), c.offsets) << "article " << c.article;
  }
}

TEST_F(Reader, TheEdgesThatTurnPages) {
  // Introduction (41 lines): x = 636 and beyond turn forward, 635 does not;
  // on the second page x = 4 and below turn back, 5 does not.
  struct Case {
    int x;
    bool forward;
    bool turns;
  } cases[] = {{634, true, false}, {635, true, false}, {636, true, true}, {639, true, true},
               {6, false, false},  {5, false, false},  {4, false, true},  {0, false, true}};
  for (const Case& c : cases) {
    std::string script = std::string(kStart) + "point 300 " + Row(9) + "\nwait 2\nclick left\nwait 5\n";
    if (!c.forward) script += "point 639 200\nwait 3\n";
    script += "point " + std::to_string(c.x) + " 200\nwait 3\nclick right\nwait 5\nclick right\nwait 100\n";
    Result r = RunSim(issue(), script);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<int> expected = c.forward ? std::vector<int>{0} : std::vector<int>{0, 18};
    if (c.turns) expected.push_back(c.forward ? 18 : 0);
    EXPECT_EQ(ArticleOffsets(r, 6), expected) << "x = " << c.x;
  }
}

TEST_F(Reader, TheClickThatOpensAViewIsNotTakenInsideIt) {
  // A long press on "Poems": the menu opens and stays, no item opens.
  std::string script = std::string(kStart) + "point 300 " + Row(15) +
                       "\nwait 2\npress left\nwait 30\nrelease left\nwait 10\n" +
                       "shot poems.png\nclick right\nwait 5\nclick right\nwait 100\n";
  Result r = RunSim(issue(), script);
  EXPECT_EQ(r.exitCode, 0);
  for (auto& [file, record] : PageSeeks(r)) EXPECT_EQ(file, "~menu~.tmp") << record;
  // A right click in an article opened from a menu goes back to that menu.
  script = std::string(kStart) + "point 300 " + Row(15) + "\nwait 2\nclick left\nwait 5\npoint 300 " + Row(9) +
           "\nwait 2\nclick left\nwait 5\npress right\nwait 30\nrelease right\nwait 5\nclick right\nwait 5\n"
           "click right\nwait 100\n";
  r = RunSim(issue(), script);
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> files;
  for (auto& [file, record] : PageSeeks(r)) files.push_back(file);
  EXPECT_EQ(files, (std::vector<std::string>{"~menu~.tmp", "quillmar.dt2", "~menu~.tmp"}));
}

TEST_F(Reader, StartUpStopsOnAMachineThatLacksSomething) {
  struct Case {
    const char* options;
    int code;
    const char* message;
    bool afterPrompts;
    bool xmsNotice;
  } cases[] = {
      {"--no-mouse", 6, "Mouse Not Found!\a", false, false},
      {"--no-mouse --no-xms", 6, "Mouse Not Found!\a", false, true},
      {"--no-xms", 1, "XMS Memory Not Present, please load HIMEM.SYS at CONFIG.SYS\a", false, true},
      {"--xms-kb 287", 2, "XMS ERROR! - Insuficient XMS memory\a", true, false},
      {"--no-vesa", 7, "640x480x256 VESA MODE not supported\a", true, false},
  };
  for (const Case& c : cases) {
    Result r = RunSim(issue(), std::string(kStart) + "wait 100\n", c.options);
    EXPECT_EQ(r.exitCode, c.code) << c.options;
    std::vector<std::string> screen = LastScreen(r.output);
    ASSERT_FALSE(screen.empty()) << c.options;
    EXPECT_EQ(screen[0], c.message) << c.options;  // on a cleared screen
    EXPECT_EQ(r.output.find("XMS not supported!") == 0, c.xmsNotice) << c.options;
    EXPECT_EQ(r.output.find("Select Sound Card") != std::string::npos, c.afterPrompts) << c.options;
  }
}

TEST_F(Reader, FileErrorsStopWithTheMachinePutBack) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    std::string script;
    const char* options;
    int code;
    const char* message;
    bool graphicsUp;
  } cases[] = {
      {"no index", [](const fs::path& d) { fs::remove(d / "quillmar.dt0"); }, kStart, "", 2,
       "Runtime error 2 at open quillmar.dt0.", false},
      {"no picture", [](const fs::path& d) { fs::remove(d / "quillmar.dt1"); }, kStart, "", 2,
       "Runtime error 2 at open quillmar.dt1.", true},
      {"short picture", [](const fs::path& d) { fs::resize_file(d / "quillmar.dt1", 1000); }, kStart, "", 100,
       "Runtime error 100 at read quillmar.dt1.", true},
      {"no article lines", [](const fs::path& d) { fs::remove(d / "quillmar.dt2"); },
       std::string(kStart) + "point 300 " + Row(9) + "\nwait 2\nclick left\nwait 10\n", "", 2,
       "Runtime error 2 at open quillmar.dt2.", true},
      {"write-protected folder", [](const fs::path&) {},
       std::string(kStart) + "point 300 " + Row(15) + "\nwait 2\nclick left\nwait 10\n", "--read-only", 5,
       "Runtime error 5 at create ~menu~.tmp.", true},
      {"Ctrl-Break in an article", [](const fs::path&) {},
       std::string(kStart) + "point 300 " + Row(9) + "\nwait 2\nclick left\nwait 5\nkey ctrl-break\nwait 10\n", "", 255,
       "^C", true},
  };
  for (const Case& c : cases) {
    c.spoil(issue());
    Result r = RunSim(issue(), c.script, c.options);
    EXPECT_EQ(r.exitCode, c.code) << c.what;
    std::vector<std::string> screen = LastScreen(r.output);
    ASSERT_FALSE(screen.empty()) << c.what;
    EXPECT_EQ(screen.back(), c.message) << c.what << "\n" << r.output;
    if (c.graphicsUp) {
      // The blocks freed, the handler removed, text mode: then the message.
      EXPECT_EQ(r.TraceLines("XmsFree").size(), 5u) << c.what;
      EXPECT_EQ(r.TraceLines("MouseSwapHandler 0 none").size(), 1u) << c.what;
      size_t textMode = r.trace.rfind("BiosSetVideoMode 0003h");
      EXPECT_NE(textMode, std::string::npos) << c.what;
      EXPECT_LT(r.trace.rfind("XmsFree"), textMode) << c.what;
    }
    SetUp();  // a fresh issue for the next case
  }
}

TEST_F(Reader, TheMenuFileIsDeletedAtTheEndButNeverALinksTarget) {
  // Left over from an earlier run: deleted even though no section was opened.
  testing_support::WriteFile((issue() / "~menu~.tmp").string(), std::vector<unsigned char>(80, ' '));
  Result r = RunSim(issue(), std::string(kStart) + "click right\nwait 100\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(fs::exists(issue() / "~menu~.tmp"));

  // A link planted under the name: the menu replaces it, the target stays.
  testing_support::WriteFile((dir_.path / "precious.txt").string(), {'m', 'i', 'n', 'e'});
  ASSERT_EQ(symlink((dir_.path / "precious.txt").c_str(), (issue() / "~menu~.tmp").c_str()), 0);
  r = RunSim(issue(), std::string(kStart) + "point 300 " + Row(15) +
                          "\nwait 2\nclick left\nwait 5\nclick right\nwait 5\n"
                          "click right\nwait 100\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(testing_support::ReadFile((dir_.path / "precious.txt").string()),
            (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(fs::exists(issue() / "~menu~.tmp"));
  EXPECT_TRUE(fs::exists(dir_.path / "precious.txt"));
}

TEST_F(Reader, AFailedDeleteAtTheEndIsWrittenInAColourThatShows) {
  // A menu file left from an earlier run in a folder that cannot be written:
  // the shutdown's delete fails while the console colour is black.
  testing_support::WriteFile((issue() / "~menu~.tmp").string(), std::vector<unsigned char>(80, ' '));
  Result r = RunSim(issue(), std::string(kStart) + "click right\nwait 100\n", "--read-only");
  EXPECT_EQ(r.exitCode, 5);
  const std::string message = "Runtime error 5 at delete ~menu~.tmp.";
  EXPECT_EQ(LastScreen(r.output).back(), message);
  std::vector<std::string> console = r.TraceLines("Console");
  auto written = std::find(console.begin(), console.end(), "ConsoleWriteLine \"" + message + "\"");
  ASSERT_NE(written, console.end()) << r.trace;
  std::string colour;
  for (auto it = console.begin(); it != written; ++it)
    if (it->rfind("ConsoleTextColor ", 0) == 0) colour = *it;
  EXPECT_EQ(colour, "ConsoleTextColor 15");
}

TEST(ReaderPages, APageShowsTheSameWhicheverWayItWasReached) {
  // About us! (100 lines): forward to offsets 18 and 36, back to 18 and 0.
  // Every line has descenders, so row 23's glyphs reach their lowest pixel
  // rows; the first page's last line ends by switching the font, so its bar
  // and arrow are drawn in another font than the second page's.
  Folder dir;
  fs::path src = dir.path / "src", issue = dir.path / "issue";
  fixture::WriteIssueSources(src, [](int n) { return n == 50 ? 100 : 3; });
  std::string text;
  for (int i = 0; i < 100; i++)
    text += "Line " + std::to_string(i) + " gjpqy,;_ " + std::string(60, 'g') + (i == 17 ? "{3}\n" : "\n");
  fixture::WriteText(src / "articles/50.txt", text);
  std::string build = std::string(QM_BINARY_DIR) + "/qmpack build '" + src.string() + "' '" + issue.string() + "'";
  ASSERT_EQ(std::system(build.c_str()), 0);

  const std::string still = "point 320 200\nwait 2\n";
  Result r = RunSim(issue, std::string(kStart) + "point 300 " + Row(10) + "\nwait 2\nclick left\nwait 5\n" + still +
                               "vram first-forward.bin\n"
                               "point 639 200\nwait 3\n" +
                               still +
                               "vram second-forward.bin\n"
                               "point 639 200\nwait 3\npoint 0 200\nwait 3\n" +
                               still +
                               "vram second-back.bin\n"
                               "point 0 200\nwait 3\n" +
                               still +
                               "vram first-back.bin\n"
                               "click right\nwait 5\nclick right\nwait 100\n");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (const char* page : {"first", "second"}) {
    std::vector<unsigned char> forward =
        testing_support::ReadFile((issue / (std::string(page) + "-forward.bin")).string());
    std::vector<unsigned char> back = testing_support::ReadFile((issue / (std::string(page) + "-back.bin")).string());
    ASSERT_EQ(forward.size(), 640u * 480u);
    ASSERT_EQ(back.size(), forward.size());
    // The pixel rows that differ, with how many bytes each.
    std::map<size_t, int> rows;
    for (size_t i = 0; i < forward.size(); i++)
      if (forward[i] != back[i]) rows[i / 640]++;
    EXPECT_EQ(rows, (std::map<size_t, int>{})) << "the " << page << " page";
  }
}
