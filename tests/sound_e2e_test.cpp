// The sound dialogue and the background music, end to end on the simulated
// PC: the prompts and their keys as the driver loader receives them, the
// loaders' answers, song 2 at the start, the song and volume keys in every
// view, the fade at the end and the shutdown around it, heard in the WAV
// that --audio writes in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim_run.h"

namespace fs = std::filesystem;
using simrun::Folder;
using simrun::Result;
using simrun::RunSim;

namespace {

// Sound Blaster 16 with every setting detected: port 220h, IRQ 5, DMA 5;
// 44.1 kHz, 16-bit stereo. The wait lets the main menu fade in and start
// polling, so that keys after it reach the menu.
const char kSb16[] = "key 5\nkey x\nkey x\nkey x\nwait 120\n";
const char kNoSound[] = "key 0\nwait 120\n";
const char kQuit[] = "click right\nwait 300\n";

std::string Row(int row) { return std::to_string(16 * row + 8); }
// From the main menu into the Introduction (an article) or the Poems
// section menu, and back out with a right click.
std::string OpenArticle() { return "point 300 " + Row(9) + "\nwait 2\nclick left\nwait 10\n"; }
std::string OpenSection() { return "point 300 " + Row(15) + "\nwait 2\nclick left\nwait 10\n"; }
const char kBack[] = "click right\nwait 10\n";

std::string Keys(const std::string& keys, int waitEach = 2) {
  std::string script;
  for (char k : keys) script += std::string("key ") + k + "\nwait " + std::to_string(waitEach) + "\n";
  return script;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The trace without the polling and drawing noise: the calls a reader of the
// shutdown or of the music cares about.
std::vector<std::string> Calls(const Result& r) {
  std::vector<std::string> calls;
  for (const std::string& line : Lines(r.trace)) {
    static const char* const kept[] = {"SoundKit",         "XmsFree",      "MouseSwapHandler 0", "BiosSetVideoMode",
                                       "DosDelete",        "ConsoleDelay", "ConsoleTextColor",   "ConsoleClearScreen",
                                       "ConsoleWriteLine", "VesaSetMode",  "DosOpen quillmar.dt"};
    for (const char* k : kept)
      if (line.rfind(k, 0) == 0) calls.push_back(line);
  }
  return calls;
}

long IndexOf(const std::vector<std::string>& v, const std::string& what, long from = 0) {
  auto it = std::find(v.begin() + from, v.end(), what);
  return it == v.end() ? -1 : it - v.begin();
}

// The SetVolume values, in order.
std::vector<int> Volumes(const Result& r) {
  std::vector<int> volumes;
  for (const std::string& line : r.TraceLines("SoundKitSetVolume ")) volumes.push_back(std::stoi(line.substr(18)));
  return volumes;
}

// The output ends with the closing screen: its nine lines, those of the
// design's texts as they stand (typos kept).
void ExpectClosingScreen(const std::vector<std::string>& out) {
  ASSERT_GE(out.size(), 9u);
  const std::string* screen = &out[out.size() - 9];
  EXPECT_EQ(screen[1], "");
  EXPECT_EQ(screen[3], "All code and graphics are one man's work, so.. dont flame me!");
  EXPECT_EQ(screen[5].rfind("Critics and sugestions should be send to: ", 0), 0u);
  EXPECT_EQ(screen[8], "See you in Issue #2");
}

// A 16-bit stereo WAV as written by --audio: the interleaved samples.
struct Wav {
  uint32_t rate = 0;
  uint16_t channels = 0, bits = 0;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  // The largest magnitude over frames [from, to).
  int Peak(size_t from, size_t to) const {
    int peak = 0;
    for (size_t i = from * channels; i < std::min(to, Frames()) * channels; i++)
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
  }
};

Wav ReadWav(const fs::path& path) {
  std::string bytes = simrun::Slurp(path);
  Wav wav;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return wav;
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  wav.channels = u16(22);
  wav.rate = u16(24) | static_cast<uint32_t>(u16(26)) << 16;
  wav.bits = u16(34);
  wav.samples.resize((bytes.size() - 44) / 2);
  std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
  return wav;
}

// The first frame at which two recordings differ (the shorter length when
// one is a prefix of the other).
size_t FirstDifference(const Wav& a, const Wav& b) {
  size_t n = std::min(a.Frames(), b.Frames());
  for (size_t f = 0; f < n; f++)
    if (a.samples[2 * f] != b.samples[2 * f] || a.samples[2 * f + 1] != b.samples[2 * f + 1]) return f;
  return n;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    simrun::BuildFixtureIssue(issue(), [](int n) { return n == 6 ? 41 : 3; });
  }
  // The sample issue's three distinct songs in place of the fixture's one.
  void UseDistinctSongs() {
    for (int s = 1; s <= 3; s++)
      fs::copy_file(fs::path(QM_SOURCE_DIR) / "issue" / "music" / ("song" + std::to_string(s) + ".xm"),
                    issue() / ("quillmar.dt" + std::to_string(s + 2)), fs::copy_options::overwrite_existing);
  }
  fs::path issue() const { return dir_.path / "issue"; }
  Folder dir_;
};

// ------------------------------------------------------------ the dialogue

TEST_F(Sound, ThePromptsReadAsTheyShouldAndOnlyListedCardKeysAnswer) {
  // Keys that are not 0..6 at the card prompt are read and ignored.
  Result r = RunSim(
      issue(), "key 7\nkey 9\nkey a\nkey enter\nkey esc\nkey 6\nkey 1\nkey 1\nkey 1\nwait 120\n" + std::string(kQuit));
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  std::string dialogue =
      "\n Select Sound Card: \n   0. No Sound\n   1. Gravis Ultrasound\n   2. Sound Blaster 1.0\n"
      "   3. Sound Blaster 2.0\n   4. Sound Blaster Pro\n   5. Sound Blaster 16\n   6. Pro Audio Spectrum\n"
      "\n Select Base I/O Address: \n   1. 210h\n   2. 220h\n   3. 230h\n   4. 240h\n   5. 250h\n   6. 260h\n"
      "   Any other key for auto-detect.\n"
      "\n Select IRQ: \n   1. IRQ 2\n   2. IRQ 3\n   3. IRQ 5\n   4. IRQ 7\n   5. IRQ 11\n   6. IRQ 12\n"
      "   Any other key for auto-detect.\n"
      "\n Select DMA Channel: \n   1. DMA Channel 1\n   2. DMA Channel 2\n   3. DMA Channel 3\n   4. DMA Channel 5\n"
      "   Any other key for auto-detect.\n";
  EXPECT_EQ(r.output.substr(0, dialogue.size()), dialogue);
  EXPECT_EQ(r.TraceLines("ConsoleReadKey").size(), 9u);
  EXPECT_EQ(r.TraceLines("SoundKitLoadDriver"),
            std::vector<std::string>{"SoundKitLoadDriver PAS.DAT 0 45 4096 0210 2 1 -> 0"});
}

TEST_F(Sound, EveryPromptKeyReachesTheDriverLoader) {
  // The loader's trace line names what it was asked, whatever it answered.
  struct Case {
    std::string keys;  // card, port, IRQ, DMA
    std::string file, port;
    int irq, dma;
  } cases[] = {
      {"1111", "GUS.DAT", "0210", 2, 1},      {"2222", "SB1X.DAT", "0220", 3, 2},
      {"3333", "SB2X.DAT", "0230", 5, 3},     {"4444", "SBPRO.DAT", "0240", 7, 5},
      {"555x", "SB16.DAT", "0250", 11, 255},  {"6665", "PAS.DAT", "0260", 12, 255},
      {"590a", "SB16.DAT", "FFFF", 255, 255}, {"67a0", "PAS.DAT", "FFFF", 255, 255},
      {"6 7 ", "PAS.DAT", "FFFF", 255, 255},
  };
  for (const Case& c : cases) {
    std::string script;
    for (char k : c.keys) script += k == ' ' ? "key space\n" : std::string("key ") + k + "\n";
    Result r = RunSim(issue(), script + "wait 120\n" + kQuit);
    EXPECT_EQ(r.exitCode, 0) << c.keys;
    std::vector<std::string> lines = r.TraceLines("SoundKitLoadDriver ");
    ASSERT_EQ(lines.size(), 1u) << c.keys;
    std::string asked = "SoundKitLoadDriver " + c.file + " 0 45 4096 " + c.port + " " + std::to_string(c.irq) + " " +
                        std::to_string(c.dma) + " -> ";
    EXPECT_EQ(lines[0].substr(0, asked.size()), asked) << c.keys;
  }
}

// The driver loader's and the module loader's answers at the start: a
// code with a message ends the program in text mode, after the dialogue,
// with the empty line and the message and exit code 0; every other code
// goes on to the graphics screen and the closing screen.
TEST_F(Sound, LoaderCodesAtTheStart) {
  struct Case {
    const char* option;  // whose code
    int code;
    const char* message;  // null: the program goes on
  } cases[] = {
      {"--driver-code", 0, nullptr},
      {"--driver-code", 1, "Base I/O address autodetection failure"},
      {"--driver-code", 2, "IRQ level autodetection failure"},
      {"--driver-code", 3, "DMA channel autodetection failure"},
      {"--driver-code", 4, "DMA channel not supported"},
      {"--driver-code", 5, nullptr},
      {"--driver-code", 6, "Sound device does not respond"},
      {"--driver-code", 7, "Memory control blocks destroyed"},
      {"--driver-code", 8, "Insufficient memory for mixing buffers"},
      {"--driver-code", 9, "Insufficient memory for MSE file"},
      {"--driver-code", 10, "MSE has invalid identification string"},
      {"--driver-code", 11, "MSE disk read failure"},
      {"--driver-code", 12, "MVSOUND.SYS not loaded"},
      {"--driver-code", 13, nullptr},
      {"--driver-code", 14, nullptr},
      {"--driver-code", 255, nullptr},
      {"--module-code", 1, "Module is corrupt"},
      {"--module-code", 2, "Could not autodetect module type (N/A)"},
      {"--module-code", 3, "Bad file format ID string"},
      {"--module-code", 4, "Insufficient memory to load module"},
      {"--module-code", 5, "Can not unpack samples"},
      {"--module-code", 6, "AdLib instruments not supported"},
      {"--module-code", 7, nullptr},
      {"--module-code", 8, nullptr},
      {"--module-code", 200, nullptr},
  };
  for (const Case& c : cases) {
    std::string option = std::string(c.option) + " " + std::to_string(c.code);
    SCOPED_TRACE(option);
    bool driver = std::string(c.option) == "--driver-code";
    Result r = RunSim(issue(), std::string(kSb16) + kQuit, option);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<std::string> out = Lines(r.output);
    if (c.message) {
      ASSERT_GE(out.size(), 3u);
      EXPECT_EQ(out[out.size() - 3], "   Any other key for auto-detect.");  // right after the dialogue
      EXPECT_EQ(out[out.size() - 2], "");
      EXPECT_EQ(out.back(), c.message);
      EXPECT_TRUE(r.TraceLines("VesaSetMode").empty());
      if (driver) {
        EXPECT_TRUE(r.TraceLines("SoundKitLoadModule").empty());
      } else {
        // The song that failed is released with the driver, then the message.
        std::vector<std::string> calls = Calls(r);
        std::vector<std::string> tail = {"SoundKitLoadModule 5 0 -> " + std::to_string(c.code), "SoundKitFreeDriver",
                                         "ConsoleWriteLine \"\"",
                                         std::string("ConsoleWriteLine \"") + c.message + "\""};
        ASSERT_GE(calls.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<long>(tail.size()), calls.end()), tail);
      }
    } else {
      ExpectClosingScreen(out);
      EXPECT_EQ(r.TraceLines("SoundKitLoadModule").size(), 1u);
      EXPECT_EQ(r.TraceLines("SoundKitStartPlaying").size(), 1u);
      EXPECT_EQ(r.TraceLines("VesaSetMode").size(), 1u);
    }
  }
}

// ------------------------------------------------------------- the songs

TEST_F(Sound, Song2StartsAtFullVolumeBeforeTheGraphicsMode) {
  Result r = RunSim(issue(), std::string(kSb16) + kQuit, "--audio start.wav");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::vector<std::string> calls = Calls(r);
  long from = IndexOf(calls, "SoundKitLoadDriver SB16.DAT 0 45 4096 FFFF 255 255 -> 0") - 1;
  ASSERT_GE(from, 0) << testing::PrintToString(calls);
  std::vector<std::string> start(calls.begin() + from,
                                 calls.begin() + std::min<long>(from + 7, static_cast<long>(calls.size())));
  EXPECT_EQ(start, (std::vector<std::string>{
                       "ConsoleWriteLine \"   Any other key for auto-detect.\"",
                       "SoundKitLoadDriver SB16.DAT 0 45 4096 FFFF 255 255 -> 0",
                       "SoundKitHasExpandedMemory -> 0",
                       "DosOpen quillmar.dt4 -> 0",
                       "SoundKitLoadModule 5 0 -> 0",
                       "SoundKitStartMixer 4 0 -> 0",
                       "SoundKitStartPlaying",
                   }))
      << testing::PrintToString(calls);
  long volume = IndexOf(calls, "SoundKitSetVolume 64"), mode = IndexOf(calls, "VesaSetMode 101h");
  EXPECT_EQ(volume, from + 7);
  EXPECT_GT(mode, volume) << testing::PrintToString(calls);
  // Heard: 44.1 kHz 16-bit stereo, sound in the menu's first two seconds.
  Wav wav = ReadWav(issue() / "start.wav");
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_GT(wav.Peak(0, 2 * 44100), 1000);
}

// + and - keep the level within 0..64 and set it even when it does not move;
// the fade then runs from that level down to 0, one SetVolume and a 40 ms
// delay a step.
TEST_F(Sound, VolumeKeysAndTheFadeFromTheLevelReached) {
  struct Case {
    std::string keys;
    std::vector<int> set;  // SetVolume from the keys, in order
  } cases[] = {
      {"+", {64}}, {"-", {63}}, {"--+", {63, 62, 63}}, {"-+++", {63, 64, 64, 64}}, {std::string(66, '-'), {}},
  };
  for (int v = 63; v >= 0; v--) cases[4].set.push_back(v);
  cases[4].set.push_back(0);
  cases[4].set.push_back(0);
  for (const Case& c : cases) {
    SCOPED_TRACE("keys " + c.keys);
    Result r = RunSim(issue(), std::string(kSb16) + Keys(c.keys) + kQuit);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    int level = c.set.back();
    std::vector<int> expected = {64};
    expected.insert(expected.end(), c.set.begin(), c.set.end());
    for (int v = level; v >= 0; v--) expected.push_back(v);
    EXPECT_EQ(Volumes(r), expected);
    // Each fade step is followed by its delay, and nothing else in between.
    std::vector<std::string> calls = Calls(r);
    long first = IndexOf(calls, "BiosSetVideoMode 0003h");
    ASSERT_GE(first, 0);
    std::vector<std::string> fade;
    for (int v = level; v >= 0; v--) {
      fade.push_back("SoundKitSetVolume " + std::to_string(v));
      fade.push_back("ConsoleDelay 40");
    }
    std::vector<std::string> after(calls.begin() + first + 3, calls.end());  // past ConsoleTextColor 0, clear
    ASSERT_GE(after.size(), fade.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<long>(fade.size())), fade);
  }
}

TEST_F(Sound, TheShutdownAroundTheFade) {
  // A section menu was opened, so the menu file is deleted before the fade.
  Result r = RunSim(issue(), std::string(kSb16) + OpenSection() + kBack + "key -\nwait 2\n" + kQuit, "--audio end.wav");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::vector<std::string> calls = Calls(r);
  long from = IndexOf(calls, "XmsFree 5");
  ASSERT_GE(from, 0);
  std::vector<std::string> expected = {"XmsFree 5",
                                       "XmsFree 4",
                                       "XmsFree 3",
                                       "XmsFree 2",
                                       "XmsFree 1",
                                       "MouseSwapHandler 0 none",
                                       "BiosSetVideoMode 0003h",
                                       "ConsoleTextColor 0",
                                       "ConsoleClearScreen",
                                       "DosDelete ~menu~.tmp -> 0"};
  for (int v = 63; v >= 0; v--) {
    expected.push_back("SoundKitSetVolume " + std::to_string(v));
    expected.push_back("ConsoleDelay 40");
  }
  for (const char* s : {"SoundKitStopPlaying", "SoundKitStopMixer", "SoundKitFreeModule", "SoundKitFreeDriver"})
    expected.push_back(s);
  // Then the closing screen, white on a cleared console, and the exit step,
  // added when the driver was loaded, which releases it once more at the
  // halt (the kit takes that as a no-op).
  for (const char* s : {"ConsoleTextColor 15", "ConsoleClearScreen"}) expected.push_back(s);
  for (int line = 0; line < 9; line++) expected.push_back("ConsoleWriteLine");
  expected.push_back("SoundKitFreeDriver");
  std::vector<std::string> got(calls.begin() + from, calls.end());
  for (std::string& call : got)
    if (call.rfind("ConsoleWriteLine ", 0) == 0) call = "ConsoleWriteLine";
  EXPECT_EQ(got, expected);
  ExpectClosingScreen(Lines(r.output));
  EXPECT_FALSE(fs::exists(issue() / "~menu~.tmp"));

  // Heard: the fade is the WAV's last 64 x 40 ms; it gets quieter and its
  // last step (volume 0) is silent.
  Wav wav = ReadWav(issue() / "end.wav");
  const size_t step = 44100 * 40 / 1000, end = wav.Frames();
  ASSERT_GT(end, 70 * step);
  int before = wav.Peak(end - 64 * step - 25 * step, end - 64 * step);
  int early = wav.Peak(end - 64 * step, end - 56 * step);
  int late = wav.Peak(end - 9 * step, end - step);
  EXPECT_GT(before, 1000);
  EXPECT_LT(late, early / 4) << before << " " << early << " " << late;
  EXPECT_EQ(wav.Peak(end - step, end), 0);
}

TEST_F(Sound, SongKeysRestartASongInEveryView) {
  struct Case {
    const char* view;
    std::string into, out;
  } views[] = {
      {"main menu", "", ""},
      {"article", OpenArticle(), kBack},
      {"section menu", OpenSection(), kBack},
  };
  for (const Case& v : views)
    for (char key : {'1', '2', '3'}) {
      SCOPED_TRACE(std::string(v.view) + ", key " + key);
      // Two steps down first: the new song takes the current level.
      Result r = RunSim(issue(), std::string(kSb16) + v.into + Keys(std::string("--") + key) + v.out + kQuit);
      ASSERT_EQ(r.exitCode, 0) << r.errors;
      std::vector<std::string> calls = Calls(r);
      long at = IndexOf(calls, "SoundKitSetVolume 62");
      ASSERT_GE(at, 0);
      std::vector<std::string> expected = {"SoundKitSetVolume 62",
                                           "SoundKitStopPlaying",
                                           "SoundKitStopMixer",
                                           "SoundKitFreeModule",
                                           "DosOpen quillmar.dt" + std::to_string(key - '1' + 3) + " -> 0",
                                           "SoundKitLoadModule 5 0 -> 0",
                                           "SoundKitStartMixer 4 0 -> 0",
                                           "SoundKitStartPlaying",
                                           "SoundKitSetVolume 62",
                                           "XmsFree 5"};
      std::vector<std::string> got(calls.begin() + at,
                                   calls.begin() + std::min<long>(at + 10, static_cast<long>(calls.size())));
      // In a view, its pages may be read again before the way out: only the
      // song calls matter there.
      got.erase(std::remove_if(got.begin(), got.end(),
                               [](const std::string& s) { return s.rfind("DosOpen quillmar.dt2", 0) == 0; }),
                got.end());
      EXPECT_EQ(got, expected);
    }
}

// The switch heard: two runs that differ only in one key agree in the WAV up
// to that key's frame and not after it; and a song key starts its song from
// the start, whenever it comes.
TEST_F(Sound, TheSwitchIsHeardAtItsFrame) {
  UseDistinctSongs();
  struct Case {
    const char* view;
    std::string into, out;
  } views[] = {{"main menu", "", ""}, {"article", OpenArticle(), kBack}, {"section menu", OpenSection(), kBack}};
  auto run = [&](const Case& v, int frames, char key, const char* file) {
    Result r = RunSim(
        issue(),
        std::string(kSb16) + v.into + "wait " + std::to_string(frames) + "\nkey " + key + "\nwait 60\n" + v.out + kQuit,
        std::string("--audio ") + file);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // The frame the key came at, from the script's own trace line.
    int frame = -1;
    for (const std::string& line : r.TraceLines("# frame "))
      if (line.find(std::string(": keys ") + std::to_string(static_cast<int>(key))) != std::string::npos)
        frame = std::stoi(line.substr(8));
    return std::make_pair(ReadWav(issue() / file), frame);
  };
  for (const Case& v : views) {
    SCOPED_TRACE(v.view);
    auto [quiet, frameQ] = run(v, 30, '9', "plain.wav");  // 9 is no song key
    auto [switched, frameA] = run(v, 30, '1', "a.wav");
    auto [later, frameB] = run(v, 45, '1', "b.wav");
    ASSERT_EQ(frameQ, frameA);
    ASSERT_GT(frameA, 0);
    size_t a = FirstDifference(quiet, switched), b = FirstDifference(quiet, later);
    // A frame is 735 sample frames at 44.1 kHz and the recording starts at
    // time 0: the script's "frame N" runs at N - 1 frames, and the new song
    // is heard from within that frame.
    EXPECT_GE(a, 735u * (frameA - 1));
    EXPECT_LT(a, 735u * frameA);
    EXPECT_GE(b, 735u * (frameB - 1));
    EXPECT_LT(b, 735u * frameB);
    // From its start both times: half a second after each switch is the same.
    const size_t n = 22050;
    ASSERT_GT(switched.Frames(), a + n);
    ASSERT_GT(later.Frames(), b + n);
    EXPECT_TRUE(std::equal(switched.samples.begin() + 2 * a, switched.samples.begin() + 2 * (a + n),
                           later.samples.begin() + 2 * b));
    EXPECT_GT(switched.Peak(a, a + n), 1000);
    // Key 2 starts the song that is playing over again: after it, the WAV
    // is the run's own beginning (song 2 starts with the recording).
    auto [again, frameC] = run(v, 30, '2', "c.wav");
    size_t c = FirstDifference(quiet, again);
    EXPECT_GE(c, 735u * (frameC - 1));
    EXPECT_LT(c, 735u * frameC);
    ASSERT_GT(again.Frames(), c + n);
    EXPECT_TRUE(std::equal(again.samples.begin() + 2 * c, again.samples.begin() + 2 * (c + n), quiet.samples.begin()));
  }
}

TEST_F(Sound, WithoutSoundTheMusicKeysDoNothing) {
  std::string keys = Keys("123+-");
  Result r = RunSim(issue(),
                    std::string(kNoSound) + keys + OpenArticle() + keys + kBack + OpenSection() + keys + kBack + kQuit,
                    "--audio none.wav");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.trace.find("SoundKit"), std::string::npos);
  EXPECT_EQ(r.TraceLines("ConsoleDelay").size(), 0u);  // no fade either
  EXPECT_EQ(r.TraceLines("DosOpen quillmar.dt3").size() + r.TraceLines("DosOpen quillmar.dt4").size() +
                r.TraceLines("DosOpen quillmar.dt5").size(),
            0u);
  EXPECT_FALSE(fs::exists(issue() / "none.wav") && fs::file_size(issue() / "none.wav") > 44);
  std::vector<std::string> out = Lines(r.output);
  ExpectClosingScreen(out);
}

// ------------------------------------------------------ the module loader

// A song that will not load at a switch, with the graphics screen up: the
// machine is put back first, then the empty line and the message, exit 0.
TEST_F(Sound, ASongThatFailsAtASwitchPutsTheMachineBack) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"not a module", std::string(4000, 'q'), "Bad file format ID string"},
      {"over 4 MB", std::string(4 * 1024 * 1024 + 100, '\0'), "Insufficient memory to load module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(issue() / "quillmar.dt3", std::ios::binary) << c.bytes;
    Result r = RunSim(issue(), std::string(kSb16) + OpenArticle() + Keys("1") + kBack + kQuit);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<std::string> calls = Calls(r);
    long at = IndexOf(calls, "DosOpen quillmar.dt3 -> 0");
    ASSERT_GE(at, 0);
    std::vector<std::string> tail(calls.begin() + at + 1, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "SoundKitLoadModule 5 0 -> " + std::string(c.message[0] == 'B' ? "3" : "4"), "XmsFree 5",
                        "XmsFree 4", "XmsFree 3", "XmsFree 2", "XmsFree 1", "MouseSwapHandler 0 none",
                        "BiosSetVideoMode 0003h", "SoundKitFreeDriver", "ConsoleWriteLine \"\"",
                        std::string("ConsoleWriteLine \"") + c.message + "\""}));
    std::vector<std::string> out = Lines(r.output);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "");
    EXPECT_EQ(out.back(), c.message);
  }
}

// Stops after the music started still release the driver, after the message.
TEST_F(Sound, FatalStopsAfterTheMusicStartedReleaseTheDriver) {
  struct Case {
    const char* options;
    int code;
    const char* message;
  } cases[] = {
      {"--no-vesa", 7, "640x480x256 VESA MODE not supported\\x07"},
      {"--xms-kb 100", 2, "XMS ERROR! - Insuficient XMS memory\\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Result r = RunSim(issue(), std::string(kSb16) + kQuit, c.options);
    EXPECT_EQ(r.exitCode, c.code) << r.errors;
    std::vector<std::string> calls = Calls(r);
    long playing = IndexOf(calls, "SoundKitStartPlaying");
    long message = IndexOf(calls, std::string("ConsoleWriteLine \"") + c.message + "\"");
    long freed = IndexOf(calls, "SoundKitFreeDriver");
    ASSERT_GE(playing, 0);
    ASSERT_GT(message, playing) << testing::PrintToString(calls);
    EXPECT_GT(freed, message) << testing::PrintToString(calls);
    EXPECT_EQ(r.TraceLines("SoundKitFreeDriver").size(), 1u);
  }
}

}  // namespace
