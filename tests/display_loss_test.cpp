// The display going away while the music plays: the X server killed 50
// times at random moments with Sound Blaster 16 music playing. Xlib ends
// the process with exit() and its message; the audio device must stop
// before anything it uses is freed, so every run ends with exit code 1,
// never a crash. A fixture preloaded into the reader (late_song_free.cpp)
// makes a song freed under the mixing thread crash every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

// $1 the reader, $2 the issue, $3 the fixture to preload, $4 a work
// folder. One run on a display of its own: the keys for Sound Blaster 16,
// the main menu (the mirror's highlight), up to a second of music, the
// server killed. Prints "exit N", "signal N" or "sanitizer N", or "no menu"
// when the menu never came.
const char kOneRun[] = R"SH(set -u
reader=$1 issue=$2 fixture=$3 work=$4
mkdir -p "$work" && cd "$work"
rm -f keys
mkfifo keys
Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp 5> display.txt 2>/dev/null &
server=$!
for i in $(seq 1 200); do [ -s display.txt ] && break; sleep 0.05; done
ulimit -c 0
DISPLAY=:$(head -n 1 display.txt) SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null LD_PRELOAD="$fixture" \
  ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "$reader" --text-mirror --exit-at-end "$issue" \
  < keys > output.txt 2>&1 &
pid=$!
exec 3> keys
printf '5xxx' >&3
menu=0
for i in $(seq 1 600); do grep -q '^> Poems' output.txt 2>/dev/null && { menu=1; break; }; sleep 0.05; done
sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
kill -9 $server
for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -9 $pid 2>/dev/null
wait $pid
code=$?
wait $server 2>/dev/null
if [ $menu = 0 ]; then echo "no menu"
elif grep -q 'Sanitizer\|runtime error' output.txt; then echo "sanitizer $code"
elif [ $code -gt 128 ]; then echo "signal $((code - 128))"
elif ! grep -q 'X connection to .* broken\|XIO' output.txt; then echo "exit $code without Xlib's message"
else echo "exit $code"; fi
exec 3>&-
)SH";

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(DisplayLoss, KilledFiftyTimesDuringMusicEndsWithItsMessageNeverACrash) {
  if (!Have("Xvfb") || !Have("xargs")) GTEST_SKIP() << "needs Xvfb";
  const std::string quillmar = QM_BINARY_DIR "/quillmar";
  const std::string fixture = QM_LATE_SONG_FREE;
  const fs::path issue = fs::path(QM_BINARY_DIR) / "issue";
  if (!fs::exists(issue / "quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  simrun::Folder dir;
  std::ofstream(dir.path / "one.sh") << kOneRun;
  // Eight runs at a time keep the test to a few tens of seconds.
  std::string command = "cd '" + dir.path.string() + "' && seq 1 50 | xargs -P 8 -I{} bash one.sh '" + quillmar +
                        "' '" + issue.string() + "' '" + fixture + "' run{} 2>/dev/null";
  int status = 0;
  std::istringstream outcomes(testing_support::CommandOutput(command, status));
  std::map<std::string, int> counts;
  std::string line;
  while (std::getline(outcomes, line)) counts[line]++;
  std::string summary;
  for (const auto& [what, count] : counts) summary += std::to_string(count) + " x " + what + "; ";
  EXPECT_EQ(counts["exit 1"], 50) << summary;
}
