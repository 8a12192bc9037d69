// The three songs and the composer that writes them.
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/songgen/songgen.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ModuleDeleter {
  void operator()(openmpt_module* m) const { openmpt_module_destroy(m); }
};
using Module = std::unique_ptr<openmpt_module, ModuleDeleter>;

Module Load(const void* data, size_t size) {
  return Module(
      openmpt_module_create_from_memory2(data, size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

Module Load(const std::vector<uint8_t>& bytes) { return Load(bytes.data(), bytes.size()); }

const std::string kMusicDir = std::string(QM_SOURCE_DIR) + "/issue/music/";

class CommittedSong : public testing::TestWithParam<const char*> {};

// Each module plays at least 90 s before looping, on 4 channels or more, and
// is exactly what its score compiles to today (no stale module).
TEST_P(CommittedSong, LoadsPlaysLongEnoughAndMatchesItsScore) {
  std::string name = GetParam();
  std::string bytes = ReadAll(kMusicDir + name + ".xm");
  ASSERT_FALSE(bytes.empty()) << name << ".xm missing";
  EXPECT_LT(bytes.size(), 1000000u);
  Module mod = Load(bytes.data(), bytes.size());
  ASSERT_TRUE(mod) << name << ".xm does not load";
  EXPECT_GE(openmpt_module_get_duration_seconds(mod.get()), 90.0);
  EXPECT_GE(openmpt_module_get_num_channels(mod.get()), 4);
  const char* type = openmpt_module_get_metadata(mod.get(), "type");
  EXPECT_STREQ(type, "xm");
  openmpt_free_string(type);

  songgen::CompiledSong song = songgen::CompileScore(ReadAll(kMusicDir + name + ".score"));
  EXPECT_TRUE(song.module == std::vector<uint8_t>(bytes.begin(), bytes.end()))
      << name << ".xm is out of date: rebuild it with songgen";
}

INSTANTIATE_TEST_SUITE_P(Songs, CommittedSong, testing::Values("song1", "song2", "song3"));

// A Butterworth high-pass of order 2 * kSections (RBJ biquads) at 44.1 kHz.
class HighPass {
 public:
  explicit HighPass(double hz) {
    for (int i = 0; i < kSections; i++) {
      const double q = 1.0 / (2.0 * std::cos(std::numbers::pi * (2.0 * i + 1.0) / (4.0 * kSections)));
      const double w = 2 * std::numbers::pi * hz / 44100.0, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
      s_[i] = {(1 + std::cos(w)) / 2 / a0, -(1 + std::cos(w)) / a0, (1 + std::cos(w)) / 2 / a0, -2 * std::cos(w) / a0,
               (1 - alpha) / a0};
    }
  }
  double Run(double x) {
    for (Section& f : s_) {
      const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
      f.x2 = f.x1;
      f.x1 = x;
      f.y2 = f.y1;
      f.y1 = y;
      x = y;
    }
    return x;
  }

 private:
  static constexpr int kSections = 6;
  struct Section {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  Section s_[kSections];
};

struct Levels {
  double full, high;
};  // dBFS

// The first 40 s of a committed song, the left channel, in full and above 13 kHz.
Levels Measure(const std::string& name) {
  std::string bytes = ReadAll(kMusicDir + name + ".xm");
  Module mod = Load(bytes.data(), bytes.size());
  if (!mod) return {0, 0};
  HighPass high(13000);
  std::vector<float> left(4096), right(4096);
  double full = 0, hf = 0;
  size_t n = 0;
  while (n < 40 * 44100) {
    size_t got = openmpt_module_read_float_stereo(mod.get(), 44100, left.size(), left.data(), right.data());
    if (got == 0) break;
    for (size_t i = 0; i < got; i++) {
      const double h = high.Run(left[i]);
      full += double(left[i]) * left[i];
      hf += h * h;
    }
    n += got;
  }
  auto db = [n](double power) { return 10 * std::log10(power / double(std::max<size_t>(n, 1)) + 1e-30); };
  return {db(full), db(hf)};
}

// Nothing but the odd drum reaches above 12 kHz, where the synthesised
// waves would otherwise leave a constant hiss, and the calm reading tune
// heard first plays about 3 dB below the other two.
TEST(CommittedSongs, NoHissAndTheReadingTuneSitsLower) {
  const Levels song1 = Measure("song1"), song2 = Measure("song2"), song3 = Measure("song3");
  for (const Levels& l : {song1, song2, song3}) {
    EXPECT_LT(l.high, -60.0);
    EXPECT_GT(l.full, -30.0);
  }
  const double below = (song1.full + song3.full) / 2 - song2.full;
  EXPECT_GT(below, 2.0);
  EXPECT_LT(below, 4.5);
  std::printf("song levels %.1f %.1f %.1f dBFS, above 13 kHz %.1f %.1f %.1f dBFS\n", song1.full, song2.full, song3.full,
              song1.high, song2.high, song3.high);
}

// A small score using each kind of event.
const char* const kSmallScore = R"(
title small
bpm 150
speed 6
channels 4
instrument lead pulse duty=0.25 a=5 d=50 s=40 r=80
instrument pad pad voices=3 a=100 r=200
instrument kick kick
instrument hat hat decay=30
phrase up : C4:2 E4 G4
order one two one
restart 2
pattern one 16
1 lead v=40 : @up^2 r:2 ~:4 B3:2!20   # D4 F#4 A4, a rest, a hold, a soft B3
2,3 pad : C4+G4:8 E4:8
4 drums k=kick h=hat : Kh.h
pattern two 8
1 lead shift=2 : C#5:4 Bb4:4
)";

TEST(SongGen, SameScoreSameBytes) {
  auto first = songgen::CompileScore(kSmallScore);
  auto second = songgen::CompileScore(kSmallScore);
  EXPECT_EQ(first.module, second.module);
}

TEST(SongGen, EventsLandOnTheirRowsAndChannels) {
  auto song = songgen::CompileScore(kSmallScore);
  EXPECT_EQ(song.channels, 4);
  EXPECT_DOUBLE_EQ(song.seconds, (16 + 8 + 16) * 6 * 2.5 / 150);
  Module mod = Load(song.module);
  ASSERT_TRUE(mod);
  EXPECT_NEAR(openmpt_module_get_duration_seconds(mod.get()), song.seconds, 0.05);
  ASSERT_EQ(openmpt_module_get_num_orders(mod.get()), 3);
  EXPECT_EQ(openmpt_module_get_order_pattern(mod.get(), 2), 0);

  auto note = [&](int pattern, int row, int channel) {
    return openmpt_module_get_pattern_row_channel_command(mod.get(), pattern, row, channel,
                                                          OPENMPT_MODULE_COMMAND_NOTE);
  };
  auto volume = [&](int pattern, int row, int channel) {
    return openmpt_module_get_pattern_row_channel_command(mod.get(), pattern, row, channel,
                                                          OPENMPT_MODULE_COMMAND_VOLUME);
  };
  int c4 = note(0, 0, 1);  // the chord's C4 on channel 2
  ASSERT_NE(c4, 0);
  struct Expect {
    int pattern, row, channel, semitones;  // from C4; -1000 for none
  };
  const Expect cases[] = {
      {0, 0, 0, 2},     {0, 2, 0, 6},      {0, 4, 0, 9},   // the phrase, transposed up 2
      {0, 1, 0, -1000}, {0, 10, 0, -1000},                 // inside a note, and the hold
      {0, 12, 0, -1},                                      // B3
      {0, 0, 2, 7},     {0, 8, 1, 4},                      // chord spread over channels 2,3
      {1, 0, 0, -1000}, {1, 2, 0, 13},     {1, 6, 0, 10},  // shifted by two rows
  };
  for (auto& c : cases) {
    SCOPED_TRACE("pattern " + std::to_string(c.pattern) + " row " + std::to_string(c.row) + " channel " +
                 std::to_string(c.channel + 1));
    int expected = c.semitones == -1000 ? 0 : c4 + c.semitones;
    EXPECT_EQ(note(c.pattern, c.row, c.channel), expected);
  }
  // The rest releases the note: a key-off, not an empty cell.
  EXPECT_GT(note(0, 6, 0), 96);
  // The third chord channel has nothing to play when the chord has two notes.
  EXPECT_GT(note(0, 8, 2), 96);
  EXPECT_EQ(volume(0, 0, 0), 40);
  EXPECT_EQ(volume(0, 12, 0), 20);
  // Drum grid "Kh.h" repeated over 16 rows: loud kick, softer hats.
  for (int row = 0; row < 16; row++) {
    SCOPED_TRACE("drum row " + std::to_string(row));
    EXPECT_EQ(note(0, row, 3) != 0, row % 4 != 2);
    if (row % 4 == 0) {
      EXPECT_EQ(volume(0, row, 3), 64);
    } else if (row % 4 == 1) {
      EXPECT_LT(volume(0, row, 3), 64);
    }
  }
}

TEST(SongGen, FaultsNameTheirLine) {
  const std::string head = "channels 2\ninstrument a saw\norder p\npattern p 8\n";  // lines 1-4
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"1 b : C4\n", "unknown instrument"},   {"1 a : C4:4 D4:8\n", "past the end"},
      {"3 a : C4\n", "outside 1..2"},         {"1 a : H4\n", "not a note"},
      {"1 a : C9\n", "out of range"},         {"1 a : C4+E4+G4\n", "more notes than channels"},
      {"1 a : @missing\n", "unknown phrase"}, {"2 a : C4:8\n1,2 a : C4+E4\n", "already used"},
      {"1 drums k=a : kx\n", "not mapped"},   {"1 a v=70 : C4\n", "0..64"},
      {"bogus 3\n", "unknown statement"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      songgen::CompileScore(head + c.body);
      ADD_FAILURE() << "no error";
    } catch (const songgen::ScoreError& e) {
      EXPECT_EQ(e.line(), 4 + static_cast<int>(std::count(c.body.begin(), c.body.end(), '\n')));
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(songgen::CompileScore("channels 2\ninstrument a saw\norder q\npattern p 8\n"), songgen::ScoreError);
}

}  // namespace
