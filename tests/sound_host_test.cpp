// The music on the host, heard as a person would hear it: build/quillmar on a
// virtual X display, SDL's disk audio driver recording what the card plays,
// the dialogue answered through a pipe and the main menu left with a right
// click in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

// Runs in the issue folder under xvfb-run: the reader with stdin from a
// FIFO held open, the keys for Sound Blaster 16 with detection, then, once
// the window is up and the menu has played for a while, a right click in it.
// Leak checks stay with the simulated PC's runs: SDL's X11 and D-Bus
// libraries, loaded and unloaded at run time, keep allocations of their own.
const char kDriver[] = R"(set -u
cd "$1"
rm -f keys
mkfifo keys
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw ASAN_OPTIONS=detect_leaks=0 "$2" --exit-at-end < keys > output.txt 2>&1 &
pid=$!
exec 3> keys
printf '5xxx' >&3
find_window 100
await "Quillmar Issue #1"
# The menu plays for a while.
sleep 2.5
xdotool mousemove --window "$w" 320 240 click 3
)";

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The largest magnitude of the 16-bit stereo frames [from, to).
int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = 2 * from; i < 2 * std::min(to, s.size() / 2); i++) peak = std::max(peak, std::abs(int{s[i]}));
  return peak;
}

TEST(SoundHost, TheMenuPlaysAndTheEndFadesToSilence) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("mkfifo")) GTEST_SKIP() << "xvfb-run or xdotool is missing";
  const std::string quillmar = QM_BINARY_DIR "/quillmar", qmpack = QM_BINARY_DIR "/qmpack";
  if (!fs::exists(quillmar) || !fs::exists(qmpack)) GTEST_SKIP() << "quillmar or qmpack is not built";
  simrun::Folder dir;
  fs::path issue = dir.path / "issue";
  ASSERT_EQ(std::system((qmpack + " build '" QM_SOURCE_DIR "/issue' '" + issue.string() + "' >/dev/null").c_str()), 0);
  std::ofstream(dir.path / "driver.sh") << simrun::kWindowDriving << kDriver << simrun::kAwaitReaderEnd;
  std::string command = "timeout 60 xvfb-run -a bash '" + (dir.path / "driver.sh").string() + "' '" + issue.string() +
                        "' '" + quillmar + "' >'" + (dir.path / "xvfb.txt").string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::string driver = simrun::Slurp(issue / "driver.txt");
  if (driver.empty())
    GTEST_SKIP() << "no display started (status " << status << "): " << simrun::Slurp(dir.path / "xvfb.txt");
  if (driver == "no window\n")
    GTEST_SKIP() << "the reader's window never appeared: " << simrun::Slurp(issue / "window.txt")
                 << simrun::Slurp(issue / "output.txt");
  std::string output = simrun::Slurp(issue / "output.txt");
  EXPECT_EQ(driver, "exit 0\n") << output;
  EXPECT_NE(output.find(" Select DMA Channel: "), std::string::npos) << output;
  EXPECT_NE(output.find("See you in Issue #2"), std::string::npos) << output;

  // Sound Blaster 16: 44.1 kHz, 16-bit signed, stereo.
  std::string raw = simrun::Slurp(issue / "sound.raw");
  ASSERT_EQ(raw.size() % 4, 0u);
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), raw.size());
  const size_t second = 44100, frames = s.size() / 2;
  // At least the three seconds of the menu and the 2.6 s fade were played.
  ASSERT_GT(frames, 5 * second) << "recorded " << frames << " frames";
  // The menu: sound in every half second of its first two and a half.
  for (size_t at = second / 2; at < 3 * second; at += second / 2)
    EXPECT_GT(Peak(s, at, at + second / 2), 1000) << "at " << at;
  // The fade: its last quarter second well below the menu, and the end silent.
  int menu = Peak(s, second / 2, 3 * second);
  int lastQuarter = Peak(s, frames - second / 4, frames);
  EXPECT_LT(lastQuarter, menu / 4) << menu << " " << lastQuarter;
  EXPECT_EQ(Peak(s, frames - 256, frames), 0);
}

// A card that does not respond (SDL has no such audio driver) ends the
// program with its message; the window's title says why while the last
// screen waits for a key, for whoever has no standard error to read.
const char kNoCardDriver[] = R"(set -u
cd "$1"
rm -f keys
mkfifo keys
SDL_AUDIODRIVER=no-such-driver ASAN_OPTIONS=detect_leaks=0 "$2" < keys > output.txt 2>&1 &
pid=$!
exec 3> keys
printf '5xxx' >&3
find_window 100
await "Quillmar - no sound device"
printf ' ' >&3
)";

TEST(SoundHost, ACardThatDoesNotRespondSaysWhyInTheTitle) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("mkfifo")) GTEST_SKIP() << "xvfb-run or xdotool is missing";
  const std::string quillmar = QM_BINARY_DIR "/quillmar";
  if (!fs::exists(quillmar) || !fs::exists(QM_BINARY_DIR "/issue/quillmar.dt0")) GTEST_SKIP() << "no reader or issue";
  simrun::Folder dir;
  fs::path issue = dir.path / "issue";
  fs::copy(QM_BINARY_DIR "/issue", issue);
  std::ofstream(dir.path / "driver.sh") << simrun::kWindowDriving << kNoCardDriver << simrun::kAwaitReaderEnd;
  std::string command = "timeout 60 xvfb-run -a bash '" + (dir.path / "driver.sh").string() + "' '" + issue.string() +
                        "' '" + quillmar + "' >'" + (dir.path / "xvfb.txt").string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::string driver = simrun::Slurp(issue / "driver.txt");
  if (driver.empty())
    GTEST_SKIP() << "no display started (status " << status << "): " << simrun::Slurp(dir.path / "xvfb.txt");
  std::string output = simrun::Slurp(issue / "output.txt");
  EXPECT_EQ(driver, "exit 0\n") << output;
  EXPECT_NE(output.find("Sound device does not respond"), std::string::npos) << output;
  std::string title = simrun::Slurp(issue / "titles.txt");
  EXPECT_EQ(title.rfind("Quillmar - no sound device: ", 0), 0u) << title;
  EXPECT_NE(title.find("no-such-driver"), std::string::npos) << title;
  EXPECT_NE(title.find(" - press a key to close\n"), std::string::npos) << title;
}

}  // namespace
