// The host reader read with the keyboard under Xvfb, as a person would: the
// window's title follows the view, a page copied with Ctrl+Shift+C reads
// back with xclip as the article's lines, Ctrl+F5 and Ctrl+F6 write a
// screenshot and a recording of the music into the captures folder, and
// --text-mirror writes the pages shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

// $1 the issue folder, $2 the reader. Sound Blaster 16 through SDL's disk
// audio driver; the keys go to the window with xdotool; what the title says
// at each step goes to titles.txt, the clipboard to clip.txt.
const char kDriver[] = R"SH(set -u
cd "$1"
export XDG_DATA_HOME="$1/data"
rm -f keys
mkfifo keys
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw ASAN_OPTIONS=detect_leaks=0 "$2" --exit-at-end --text-mirror < keys > output.txt 2>&1 &
pid=$!
exec 3> keys
printf '5xxx' >&3
find_window 300
await "Quillmar Issue #1"
await_menu
# Coding (three rows up from Poems), its first item, two pages on.
key Up Up Up Return
await "Quillmar - Coding"
key Up Up Up Up Up Up Up Return
await "Quillmar - Article number 2 - page 1"
key Next space
await "Quillmar - Article number 2 - page 3"
key ctrl+shift+c
await "Quillmar - copied"
xclip -o -selection clipboard > clip.txt
key ctrl+F5
await "Quillmar - screenshot"
key ctrl+F6
await "Quillmar - recording"
# A second of the music.
sleep 1
key ctrl+F6
await "Quillmar - recorded"
# The notice goes after two seconds.
await "Quillmar - Article"
key Escape
await "Quillmar - Coding"
key Escape
await "Quillmar Issue #1"
key Escape
)SH";

// $1 the issue folder, $2 the reader. Files may not grow past 64 KB, as on
// a disk that fills up (SIGXFSZ ignored: a write past the limit fails). The
// title at the sound prompt, a recording that cannot be written, the title
// of the closing screen; the captures folder's files go to captures.txt.
const char kEdgesDriver[] = R"SH(set -u
cd "$1"
export XDG_DATA_HOME="$1/data"
rm -f keys
mkfifo keys
trap '' XFSZ
ulimit -f 64
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null ASAN_OPTIONS=detect_leaks=0 "$2" --text-mirror < keys > output.txt 2>&1 &
pid=$!
exec 3> keys
find_window 300
await "Quillmar - sound card"
printf '5xxx' >&3
await "Quillmar Issue #1"
await_menu
key ctrl+F6
await "Quillmar - recording stopped"
ls data/quillmar/captures > captures.txt
key Escape
await "Quillmar - press a key to close"
key space
)SH";

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// A driver script run against build/quillmar on a fixture issue (with the
// given lines per article) in a virtual display of its own: what the script
// wrote of the run (driver.txt) and the reader's output, or, when no display
// could be started, why.
struct DriverRun {
  fs::path issue;
  std::string driver;
  std::string output;
  std::string noDisplay;
  std::string window;  // what the display held when no window was found
};

DriverRun RunDriver(const simrun::Folder& dir, const char* script, const std::function<int(int)>& lines) {
  DriverRun run;
  run.issue = dir.path / "issue";
  simrun::BuildFixtureIssue(run.issue, lines);
  std::ofstream(dir.path / "driver.sh") << simrun::kWindowDriving << script << simrun::kAwaitReaderEnd;
  std::string command = "timeout -k 5 180 xvfb-run -a -s '-screen 0 1024x768x24' bash '" +
                        (dir.path / "driver.sh").string() + "' '" + run.issue.string() +
                        "' '" QM_BINARY_DIR "/quillmar' >'" + (dir.path / "xvfb.txt").string() + "' 2>&1";
  int status = std::system(command.c_str());
  run.driver = simrun::Slurp(run.issue / "driver.txt");
  if (run.driver.empty())
    run.noDisplay =
        "no display started (status " + std::to_string(status) + "): " + simrun::Slurp(dir.path / "xvfb.txt");
  run.output = simrun::Slurp(run.issue / "output.txt");
  run.window = simrun::Slurp(run.issue / "window.txt");
  return run;
}

}  // namespace

TEST(HostKeys, TitleCopyScreenshotRecordingAndTheMirror) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("xclip")) GTEST_SKIP() << "needs xvfb-run, xdotool and xclip";
  simrun::Folder dir;
  // Article 2, the Coding menu's first item: 100 lines, six pages.
  DriverRun run = RunDriver(dir, kDriver, [](int n) { return n == 2 ? 100 : 3; });
  if (!run.noDisplay.empty()) GTEST_SKIP() << run.noDisplay;
  const fs::path& issue = run.issue;
  const std::string& output = run.output;
  ASSERT_NE(run.driver, "no window\n") << run.window << output;
  EXPECT_EQ(run.driver, "exit 0\n") << output;

  EXPECT_EQ(simrun::Slurp(issue / "titles.txt"),
            "Quillmar Issue #1 - Main Menu\n"
            "Quillmar - Coding - page 1 of 2\n"
            "Quillmar - Article number 2 - page 1 of 6\n"
            "Quillmar - Article number 2 - page 3 of 6\n"
            "Quillmar - copied 18 lines\n"
            "Quillmar - screenshot quillmar-0001.png\n"
            "Quillmar - recording quillmar-0002.wav (Ctrl+F6 stops)\n"
            "Quillmar - recorded quillmar-0002.wav\n"
            "Quillmar - Article number 2 - page 3 of 6\n"
            "Quillmar - Coding - page 1 of 2\n"
            "Quillmar Issue #1 - Main Menu\n");

  // Page 3 holds lines 36 to 53 of the article (line 0 is its heading).
  std::string page;
  for (int line = 36; line <= 53; line++) page += "Line " + std::to_string(line) + " of article 2\n";
  EXPECT_EQ(simrun::Slurp(issue / "clip.txt"), page);
  EXPECT_NE(output.find("Coding - Article number 2 - page 3 of 6\n" + page), std::string::npos) << output;

  fs::path captures = issue / "data/quillmar/captures";
  std::string png = simrun::Slurp(captures / "quillmar-0001.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\xe0", 8));  // 640 x 480
  std::string wav = simrun::Slurp(captures / "quillmar-0002.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 24), 44100u);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_GT(wav.size(), 44u + 44100u * 4 / 2);  // at least half a second of the music
  bool sound = false;
  for (size_t i = 44; i + 1 < wav.size() && !sound; i += 2) sound = wav[i] != 0 || wav[i + 1] != 0;
  EXPECT_TRUE(sound) << "the recording is silent";
}

// The window's title at the edges of a run, and a recording on a disk that
// fills up: it stops at the first failed write, the title says so at once,
// and no part of it is left in the captures folder.
TEST(HostKeys, TitlesAtTheEdgesAndARecordingThatCannotBeWritten) {
  if (!Have("xvfb-run") || !Have("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  simrun::Folder dir;
  DriverRun run = RunDriver(dir, kEdgesDriver, [](int) { return 3; });
  if (!run.noDisplay.empty()) GTEST_SKIP() << run.noDisplay;
  const fs::path& issue = run.issue;
  const std::string& output = run.output;
  ASSERT_NE(run.driver, "no window\n") << run.window << output;
  EXPECT_EQ(run.driver, "exit 0\n") << output;
  EXPECT_EQ(simrun::Slurp(issue / "titles.txt"),
            "Quillmar - sound card\n"
            "Quillmar Issue #1 - Main Menu\n"
            "Quillmar - recording stopped: quillmar-0001.wav could not be written\n"
            "Quillmar - press a key to close\n");
  EXPECT_EQ(simrun::Slurp(issue / "captures.txt"), "");
}
