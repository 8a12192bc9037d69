// Random sessions: seeded scripts of clicks, pushes against the screen edges,
// moves, waits and keys (the song and volume keys, Ctrl-A and Ctrl-B among
// them), sometimes with a sound card playing into a file, sometimes on a
// machine or an issue that makes the program stop at start-up, run in-process
// on the simulated PC against the sample issue. Every frame is watched: the
// pointer shown is the pointer over its save-under, and nowhere else on the
// screen is a piece of a pointer left behind. Every session ends with an exit
// code the program has, leaves no ~menu~.tmp behind when it ends in order,
// and holds no file open
// from one frame to the next. A long session keeps its memory flat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program/input/pointer.h"
#include "backends/common/pc.h"
#include "backends/common/sound_output.h"
#include "backends/sim/sim_machine.h"
#include "backends/sim/sim_program.h"
#include "backends/sim/sim_devices.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_UNDER_ASAN 1
#endif
#endif
#ifndef QM_UNDER_ASAN
#define QM_UNDER_ASAN 0
#endif

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ the watch

// The pointer's accent colour: only the pointer draws it (the picture uses
// 1 to 127, text 128 and up to the highlight rows, the shadow 0).
constexpr uint8_t kAccent = 203;
// How often the whole screen is searched for the accent (the sanitizers'
// build is slower by far; it searches less often).
constexpr uint64_t kScreenSearchEvery = QM_UNDER_ASAN ? 32 : 8;

struct Watch {
  std::vector<std::string> faults;
  uint64_t frames = 0;
  uint64_t drawnFrames = 0;  // frames with the pointer checked on the screen
  uint64_t rssFrame = 0;     // the frame at which rssAtFrame is taken
  long rssAtFrame = 0;
  long rssLast = 0;
} watch;

long ResidentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void Fault(const std::string& what) {
  if (watch.faults.size() < 8) watch.faults.push_back("frame " + std::to_string(sim::FrameCount()) + ": " + what);
}

// The pointer as the mouse handler keeps it: drawn (its handler installed)
// or put away (the idle handler); before the mouse is set up and after it is
// released there is nothing to check.
void CheckPointer() {
  bool drawn = pc::mouse.handler == PointerMoveHandler;
  if (!pc::machine.graphics || (!drawn && pc::mouse.handler != IdleMouseHandler)) return;
  const uint8_t* screen = pc::machine.vram;
  int accents = 0;
  if (drawn) {
    for (int i = 0; i < 9; i++)
      for (int j = 0; j < 9; j++) {
        int x = Pointer.x + j, y = Pointer.y + i;
        if (x >= 640 || y >= 480) continue;
        uint8_t shown = screen[y * 640 + x];
        uint8_t mark = PointerBitmap[17 * (2 * i) + 2 * j];
        uint8_t want = mark == 255 ? Pointer.saveUnder[i][j] : mark;
        if (shown != want) {
          Fault("pointer at " + std::to_string(Pointer.x) + "," + std::to_string(Pointer.y) + ": pixel " +
                std::to_string(j) + "," + std::to_string(i) + " shows " + std::to_string(shown) + ", not " +
                std::to_string(want));
          return;
        }
        accents += mark == kAccent;
      }
    watch.drawnFrames++;
  }
  // The whole screen, now and then: the accent only where the pointer is.
  if (watch.frames % kScreenSearchEvery != 0) return;
  long found = std::count(screen, screen + 640 * 480, kAccent);
  if (found != accents)
    Fault(std::to_string(found) + " accent pixels on the screen, the pointer " + (drawn ? "drawn" : "put away") +
          " has " + std::to_string(accents));
}

void ObserveFrame() {
  watch.frames++;
  pc::Trace("# frame observed");
  CheckPointer();
  if (watch.rssFrame != 0 && watch.frames == watch.rssFrame) watch.rssAtFrame = ResidentBytes();
  if (watch.frames % 1024 == 0) watch.rssLast = ResidentBytes();
}

// Files opened and closed in the trace: at every frame line as many closed
// as opened. Answers the first frame line where one is open, or "".
std::string FileOpenAtAFrame(const std::string& trace) {
  std::istringstream in(trace);
  std::string line;
  long open = 0, lineNumber = 0;
  while (std::getline(in, line)) {
    lineNumber++;
    bool opening =
        line.rfind("DosOpen ", 0) == 0 || line.rfind("DosCreate ", 0) == 0 || line.rfind("DosCreateNew ", 0) == 0;
    if (opening && line.size() > 5 && line.compare(line.size() - 5, 5, " -> 0") == 0) open++;
    if (line.rfind("DosClose ", 0) == 0) open--;
    if (line.rfind("# frame", 0) == 0 && open != 0)
      return "trace line " + std::to_string(lineNumber) + ": " + std::to_string(open) + " file(s) open at " + line;
  }
  return "";
}

// ------------------------------------------------------------ sessions

// What can go wrong at start-up, and the exit code it gives.
enum class Trouble {
  kNone,
  kNoMouse,
  kNoXms,
  kLittleXms,
  kNoVesa,
  kReadOnly,
  kMissingFile,
  kShortFile,
  kNoSoundDevice,
  kDriverRefused,
  kModuleRefused
};

struct Session {
  std::string script;
  sim::Options options;
  Trouble trouble = Trouble::kNone;
  std::string missing;    // kMissingFile, kShortFile: the damaged file
  std::string audioFile;  // "" no sound output
};

std::string Row(int row) { return std::to_string(16 * row + 8); }

Session RandomSession(uint32_t seed, uint32_t frames) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  Session s;
  std::ostringstream script;

  // The sound card prompts: mostly none, sometimes a card with its port,
  // IRQ and DMA channel chosen or detected.
  if (pick(3) == 0) {
    script << "key " << 1 + pick(6) << "\n";
    for (int k = 0; k < 3; k++)
      script << "key " << (pick(2) ? std::string(1, static_cast<char>('1' + pick(6))) : "x") << "\n";
    s.audioFile = pick(2) ? "/dev/null" : "song.wav";
  } else {
    script << "key 0\n";
  }
  script << "wait " << 40 + pick(80) << "\n";

  static const char* const kKeys[] = {"1",     "2",  "3",    "+",    "-", "ctrl-a", "enter", "esc",
                                      "space", "up", "down", "pgdn", "a", "q",      "0",     "9"};
  uint32_t used = 0;
  while (used < frames) {
    int what = pick(100);
    if (what < 22) {  // somewhere on the screen
      script << "point " << pick(640) << " " << pick(480) << "\n";
    } else if (what < 34) {  // a push against an edge
      int x = pick(640), y = pick(480);
      switch (pick(4)) {
        case 0: x = pick(3); break;
        case 1: x = 639 - pick(3); break;
        case 2: y = pick(3); break;
        default: y = 479 - pick(3); break;
      }
      script << "point " << x << " " << y << "\n";
    } else if (what < 44) {  // a menu row
      script << "point " << 200 + pick(300) << " " << Row(6 + pick(16)) << "\n";
    } else if (what < 52) {
      script << "move " << pick(801) - 400 << " " << pick(401) - 200 << "\n";
    } else if (what < 64) {
      script << "click left\n";
      used += 3;
    } else if (what < 66) {  // back, or out of the program from the main menu
      script << (pick(2) ? "click right\n" : "key ctrl-b\nwait 3\n");
      used += 3;
    } else if (what < 70) {
      const char* button = pick(2) ? "left" : "right";
      script << "press " << button << "\nwait " << 1 + pick(20) << "\nrelease " << button << "\n";
      used += 10;
    } else if (what < 84) {
      script << "key " << kKeys[pick(static_cast<int>(std::size(kKeys)))] << "\n";
    } else {
      uint32_t n = 1 + static_cast<uint32_t>(pick(pick(5) == 0 ? 200 : 20));
      script << "wait " << n << "\n";
      used += n;
    }
  }
  s.script = script.str();

  // One session in ten meets trouble.
  if (pick(10) == 0) {
    static const Trouble kTroubles[] = {Trouble::kNoMouse,      Trouble::kNoXms,         Trouble::kLittleXms,
                                        Trouble::kNoVesa,       Trouble::kReadOnly,      Trouble::kMissingFile,
                                        Trouble::kShortFile,    Trouble::kNoSoundDevice, Trouble::kDriverRefused,
                                        Trouble::kModuleRefused};
    s.trouble = kTroubles[pick(static_cast<int>(std::size(kTroubles)))];
    static const char* const kFiles[] = {"quillmar.dt0", "quillmar.dt1", "quillmar.dt2", "quillmar.dt3"};
    switch (s.trouble) {
      case Trouble::kNoMouse: s.options.mouse = false; break;
      case Trouble::kNoXms: s.options.xms = false; break;
      case Trouble::kLittleXms: s.options.xmsKb = 200; break;
      case Trouble::kNoVesa: s.options.vesa = false; break;
      case Trouble::kReadOnly: s.options.readOnly = true; break;
      case Trouble::kMissingFile:
      case Trouble::kShortFile: s.missing = kFiles[pick(static_cast<int>(std::size(kFiles)))]; break;
      case Trouble::kNoSoundDevice: s.options.soundDevice = false; break;
      case Trouble::kDriverRefused: s.options.driverCode = 6 + pick(6); break;
      case Trouble::kModuleRefused: s.options.moduleCode = 1 + pick(6); break;
      case Trouble::kNone: break;
    }
  }
  return s;
}

struct Outcome {
  int exitCode = -1;
  std::string trace;
  bool menuFileLeft = false;
  std::string console;
};

class RandomSessions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/quillmar-random-XXXXXX";
    root_ = mkdtemp(pattern);
    std::string command = std::string(QM_BINARY_DIR) + "/qmpack build '" + QM_SOURCE_DIR + "/issue' '" + root_ +
                          "/issue' >/dev/null 2>&1";
    issueBuilt_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void SetUp() override {
    if (!issueBuilt_) GTEST_SKIP() << "qmpack (" << QM_BINARY_DIR << "/qmpack) could not build the sample issue";
  }

  // Runs one session in a fresh folder that links to the issue's files (a
  // damaged file is a copy of its own).
  static Outcome Run(const Session& s, uint32_t rssFrame = 0) {
    fs::path dir = fs::path(root_) / "session";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(root_) / "issue")) {
      std::string name = entry.path().filename().string();
      if (name == s.missing) {
        if (s.trouble == Trouble::kShortFile) {
          fs::copy_file(entry.path(), dir / name);
          fs::resize_file(dir / name, fs::file_size(entry.path()) / 2 + 1);
        }
        continue;
      }
      fs::create_symlink(entry.path(), dir / name);
    }
    fs::path previous = fs::current_path();
    fs::current_path(dir);

    sim::Reset(s.options);
    sim::ScriptError error;
    Outcome out;
    if (!sim::QueueScript(s.script, error)) {
      ADD_FAILURE() << "script line " << error.line << ": " << error.message;
      fs::current_path(previous);
      return out;
    }
    FILE* trace = std::fopen(".trace", "w+");
    pc::traceFile = trace;
    if (!s.audioFile.empty()) sim::SoundSetWavOutput(s.audioFile.c_str());
    watch = Watch{};
    watch.rssFrame = rssFrame;
    sim::SetFrameObserver(ObserveFrame);
    out.exitCode = sim::RunProgram(sim::TheProgram());
    sim::SetFrameObserver(nullptr);
    sim::SoundSetWavOutput(nullptr);
    pc::traceFile = nullptr;
    std::fclose(trace);
    std::ifstream in(".trace", std::ios::binary);
    out.trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.menuFileLeft = fs::exists("~menu~.tmp") || fs::exists("~menu~.$$$");
    out.console = sim::ConsoleOutput();
    sim::Release();
    fs::current_path(previous);
    return out;
  }

  static std::string root_;
  static bool issueBuilt_;
};

std::string RandomSessions::root_;
bool RandomSessions::issueBuilt_ = false;

// The end codes the program has: 0 a normal end (a sound failure included),
// 1 no extended memory driver, 2 too little extended memory or a missing
// file, 5 a write-protected folder, 6 no mouse, 7 no VESA mode, 100 a file
// cut short, 124 the script ran out.
const std::set<int> kEndCodes = {0, 1, 2, 5, 6, 7, 100, 124};

// A number from the environment (the soak's scale), else the default.
uint32_t FromEnvironment(const char* name, uint32_t otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : otherwise;
}

}  // namespace

TEST_F(RandomSessions, NoneCrashesHangsLeavesATrailOrAFileBehind) {
  // `make soak` sets the scale: QM_SESSIONS sessions of QM_SESSION_FRAMES
  // frames from seed QM_FIRST_SEED on.
  const int sessions = static_cast<int>(FromEnvironment("QM_SESSIONS", QM_UNDER_ASAN ? 30 : 200));
  const uint32_t frames = FromEnvironment("QM_SESSION_FRAMES", 1400);
  const uint32_t firstSeed = FromEnvironment("QM_FIRST_SEED", 1000);
  std::map<int, int> codes;
  uint64_t drawnFrames = 0, allFrames = 0;
  for (int n = 0; n < sessions; n++) {
    uint32_t seed = firstSeed + static_cast<uint32_t>(n);
    Session s = RandomSession(seed, frames);
    Outcome out = Run(s);
    codes[out.exitCode]++;
    std::string where = "seed " + std::to_string(seed) + ", trouble " + std::to_string(static_cast<int>(s.trouble));
    EXPECT_TRUE(kEndCodes.count(out.exitCode)) << where << ": exit code " << out.exitCode << "\n" << out.console;
    for (const std::string& fault : watch.faults) ADD_FAILURE() << where << ": " << fault;
    // An orderly end (the stop after the script is not one) removes the menu.
    if (out.exitCode == 0) {
      EXPECT_FALSE(out.menuFileLeft) << where << ": the menu file is left behind";
    }
    drawnFrames += watch.drawnFrames;
    allFrames += watch.frames;
    std::string open = FileOpenAtAFrame(out.trace);
    EXPECT_EQ(open, "") << where;
    EXPECT_LE(watch.frames, frames + 600u + 800u) << where;
    if (HasFailure()) break;  // one seed's story is enough
  }
  // The sessions reach more than the start-up: most read until the script
  // ends. (Longer sessions quit in order more often: the soak only counts.)
  EXPECT_GT(codes[124] + codes[0], sessions / 2);
  if (frames == 1400) {
    EXPECT_GT(codes[124], sessions / 10);
  }
  // The watch saw the pointer on the screen in every session's frames.
  EXPECT_GT(drawnFrames, static_cast<uint64_t>(sessions) * 300);
  std::printf("sessions: %d, frames: %llu\n", sessions, static_cast<unsigned long long>(allFrames));
  for (auto [code, count] : codes) std::printf("exit code %d: %d sessions\n", code, count);
}

TEST_F(RandomSessions, ALongSessionKeepsItsMemoryFlatAndNoFileOpen) {
  // Round and round: an article paged, a section and one of its articles,
  // the songs switched and the volume turned, back to the main menu.
  // Under the sanitizers a shorter session: memory is not compared there.
  const uint32_t kFrames = QM_UNDER_ASAN ? 25000 : 100000;
  std::ostringstream script;
  script << "key 2\nkey x\nkey x\nkey x\nwait 100\n";
  uint32_t used = 100;
  for (int round = 0; used < kFrames; round++) {
    script << "point 300 " << Row(9) << "\nwait 2\nclick left\nwait 10\n";
    for (int k = 0; k < 4; k++) script << "point 639 200\nwait 4\n";
    script << "point 0 200\nwait 4\nkey " << 1 + round % 3 << "\nwait 20\nkey +\nkey -\nwait 5\nclick right\nwait 10\n";
    script << "point 300 " << Row(12) << "\nwait 2\nclick left\nwait 10\npoint 300 " << Row(9 + round % 5)
           << "\nwait 2\nclick left\nwait 10\npoint 639 300\nwait 5\nclick right\nwait 10\nclick right\nwait 10\n";
    used += 2 + 3 + 10 + 16 + 4 + 20 + 5 + 3 + 10 + 2 + 3 + 10 + 2 + 3 + 10 + 5 + 3 + 10 + 3 + 10;
  }
  script << "point 300 " << Row(20) << "\nwait 2\nclick left\nwait 200\n";
  Session s;
  s.script = script.str();
  s.audioFile = "/dev/null";
  Outcome out = Run(s, 10000);
  EXPECT_EQ(out.exitCode, 0) << out.console;
  EXPECT_GE(watch.frames, kFrames);
  for (const std::string& fault : watch.faults) ADD_FAILURE() << fault;
  EXPECT_FALSE(out.menuFileLeft);
  EXPECT_EQ(FileOpenAtAFrame(out.trace), "");
  ASSERT_GT(watch.rssAtFrame, 0);
  if (QM_UNDER_ASAN) {
    std::printf("Memory not compared: the address sanitizer keeps freed memory in quarantine\n");
  } else {
    EXPECT_LT(watch.rssLast - watch.rssAtFrame, 4L << 20)
        << "resident " << watch.rssAtFrame << " bytes at frame 10,000, " << watch.rssLast << " near the end";
  }
}
