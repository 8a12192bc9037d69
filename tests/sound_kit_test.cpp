// The sound kit on the simulated PC: driver and module loader codes, the
// header's channel map, rendering at each card's rate and depth into the WAV
// file in virtual time, and the volume.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "backends/common/module_load.h"
#include "backends/common/pc.h"
#include "backends/common/sound_driver_file.h"
#include "backends/common/sound_output.h"
#include "pc/dos.h"
#include "pc/sound_kit.h"
#include "hostile_modules.h"
#include "module_layouts.h"
#include "test_support.h"
#include "backends/sim/sim_devices.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// A small module in the four-letter-tag MOD layout: one looping square-wave
// sample, one pattern whose first row starts a note on every channel.
Bytes MakeMod(const char tag[4], int channels) {
  // The sizes follow the MOD layout: 20 bytes of title and 31 sample headers of 30 bytes end at
  // 950, the order table fills 952 to 1079, and the tag ends the header at 1084. Everything not
  // set below stays zero, so the single order names pattern 0.
  Bytes m(1084, 0);
  std::memcpy(m.data(), "fixture", 7);
  unsigned char* sample = &m[20];
  sample[23] = 32;  // length 32 words
  sample[25] = 64;  // volume
  sample[29] = 32;  // loop of 32 words from 0
  // The other thirty samples are empty, and a loop length of one word is the format's usual way to
  // say that a sample does not loop.
  for (int i = 1; i < 31; i++) m[20 + 30 * i + 29] = 1;
  m[950] = 1;    // one position
  m[951] = 127;  // restart byte
  std::memcpy(&m[1080], tag, 4);
  // A pattern is 64 rows of one 4-byte cell per channel, so 4 channels take 1,024 bytes. Only the
  // first row is filled; the later rows leave the looping notes sounding.
  Bytes pattern(64u * channels * 4u, 0);
  for (int c = 0; c < channels; c++) {
    // The period is a 12-bit number whose top four bits sit in the cell's first byte; 214 fits in
    // eight bits, so that byte stays zero. The low half of the sample number goes in the upper
    // four bits of the third byte, hence 0x10.
    pattern[c * 4 + 1] = 214;   // period of C-3
    pattern[c * 4 + 2] = 0x10;  // sample 1
  }
  m.insert(m.end(), pattern.begin(), pattern.end());
  // Sample bytes are signed: 32 bytes of 100 are followed by 32 of 156, which is -100. That makes
  // one square wave of 64 bytes, matching the length and loop of 32 words.
  for (int i = 0; i < 64; i++) m.push_back(i < 32 ? 100 : 156);
  return m;
}

// A name that is not in the built set is recorded as a failure and answered with no bytes, because
// the fatal assertions of GoogleTest cannot be used in a function that returns a value.
Bytes DriverImage(const std::string& fileName) {
  for (const DriverFileImage& image : BuildSoundDriverFiles())
    if (image.fileName == fileName) return image.bytes;
  ADD_FAILURE() << "no driver " << fileName;
  return {};
}

// The header's fields are kept as they stand in the file, apart from the bytes that follow it, so
// a test can hold dataSize, which the header claims, against data.size(), which is really there.
struct Wav {
  uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0, byteRate = 0, riffSize = 0, dataSize = 0;
  Bytes data;
};

// Reads n bytes, lowest first, by starting at the highest: 44 AC 00 00 gives 0xAC44, which is
// 44100. It does not check the range, so the caller must know that at + n lies within the bytes.
uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | b[at + i];
  return v;
}

// Expects the plain 44-byte header with "fmt " at 12 and "data" at 36 and no other chunks between
// them. Anything else is a recorded failure and gives a Wav of zeros, so the calling test goes on
// to its own checks.
Wav ReadWav(const std::string& path) {
  Bytes b = ReadFile(path);
  Wav w;
  // The length is tested first, since the comparisons and the fixed offsets below read up to byte
  // 43.
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVEfmt ", 8) != 0 ||
      std::memcmp(&b[36], "data", 4) != 0) {
    ADD_FAILURE() << path << " is not a WAV file of " << b.size() << " bytes";
    return w;
  }
  w.riffSize = Le(b, 4, 4);
  w.format = static_cast<uint16_t>(Le(b, 20, 2));
  w.channels = static_cast<uint16_t>(Le(b, 22, 2));
  w.rate = Le(b, 24, 4);
  w.byteRate = Le(b, 28, 4);
  w.blockAlign = static_cast<uint16_t>(Le(b, 32, 2));
  w.bits = static_cast<uint16_t>(Le(b, 34, 2));
  w.dataSize = Le(b, 40, 4);
  w.data.assign(b.begin() + 44, b.end());
  return w;
}

// Each sample of a WAV's data as a signed value (8-bit: minus 128).
std::vector<int> Samples(const Wav& w) {
  std::vector<int> s;
  if (w.bits == 8) {
    // 8-bit WAV samples are unsigned with silence at 128, so 128 becomes 0 and 0 becomes -128.
    for (unsigned char c : w.data) s.push_back(c - 128);
  } else {
    // The bound i + 1 leaves out an odd last byte. The cast brings the sign back: bytes 00 80 join
    // to 0x8000 and become -32768.
    for (size_t i = 0; i + 1 < w.data.size(); i += 2)
      s.push_back(static_cast<int16_t>(w.data[i] | (w.data[i + 1] << 8)));
  }
  return s;
}

// The simulated card's switches and the WAV output are globals shared by the tests in the process,
// so the fixture sets them before each test and puts them back after it. The usual order in a test
// is driver, module, mixer, playing, volume, then virtual time, and last Finish to read what was
// recorded.
class SoundKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::soundDeviceResponds = true;
    // -1 means that no code is forced. Zero will not do for that, because a test may force the
    // answer 0 as well.
    sim::forcedDriverCode = -1;
    sim::forcedModuleCode = -1;
    // The driver files are written anew for each test, so a test may delete or overwrite them
    // without touching the next one.
    for (const DriverFileImage& image : BuildSoundDriverFiles()) WriteFile(image.fileName, image.bytes);
    wavPath_ = scratch_.path() + "/out.wav";
    sim::SoundSetWavOutput(wavPath_.c_str());
  }
  // Runs after a failed ASSERT too, so a test that stops half way still gives back its module and
  // driver. The module goes before the driver, and the output is closed before its path is
  // withdrawn.
  void TearDown() override {
    SoundKitFreeModule();
    SoundKitFreeDriver();
    sim::SoundCloseOutput();
    sim::SoundSetWavOutput(nullptr);
    sim::soundDeviceResponds = true;
    sim::forcedDriverCode = -1;
    sim::forcedModuleCode = -1;
  }

  // The port, IRQ and DMA go both ways: they enter as the wanted settings, with 0xFFFF and 255
  // asking for detection, and leave as the values in use. The mixing buffer is 4096 bytes
  // throughout.
  uint16_t LoadDriver(const char* file, uint16_t& port, uint8_t& irq, uint8_t& dma, uint16_t first = 45,
                      int32_t offset = 0) {
    return SoundKitLoadDriver(file, offset, first, 4096, port, irq, dma);
  }
  uint16_t LoadDriver(const char* file) {
    uint16_t port = 0xFFFF;
    uint8_t irq = 255, dma = 255;
    return LoadDriver(file, port, irq, dma);
  }
  // The handle is closed as soon as the loader has answered, whatever the code, so a song that
  // plays afterwards cannot depend on the open file. The code is returned unchecked because many
  // callers expect a refusal.
  uint16_t LoadModule(const std::string& file, ModuleHeader& header, int32_t offset = 0) {
    uint16_t handle = 0;
    EXPECT_EQ(DosOpen(file.c_str(), kDosRead, handle), 0);
    uint16_t flag = 0;
    uint16_t code = SoundKitLoadModule(handle, offset, flag, header);
    DosClose(handle);
    return code;
  }
  // Needs a driver loaded beforehand, which the callers see to. A load that fails leaves this
  // helper before the mixer starts, but does not end the calling test.
  void PlayFixtureSong(uint8_t volume) {
    WriteFile("song.mod", MakeMod("M.K.", 4));
    ModuleHeader header;
    ASSERT_EQ(LoadModule("song.mod", header), 0);
    SoundKitStartMixer(4, 0);
    SoundKitStartPlaying();
    SoundKitSetVolume(volume);
  }
  // The output is closed first so that the file is complete when it is read. Tests call this once
  // for each card in a loop, and the next driver load begins a new recording at the same path.
  Wav Finish() {
    sim::SoundCloseOutput();
    return ReadWav(wavPath_);
  }

  ScratchDir scratch_;
  std::string wavPath_;
};

TEST_F(SoundKitTest, DriverLoaderCodesAndValuesInUse) {
  Bytes sb16 = DriverImage("SB16.DAT");
  // One byte over the 4096 the loader takes, while the next image is exactly at the limit. Both
  // are a good driver padded with zeros, so that the size alone decides between codes 9 and 0.
  Bytes tooLarge = sb16;
  tooLarge.resize(4097, 0);
  Bytes largest = sb16;
  largest.resize(4096, 0);
  Bytes cutShort(sb16.begin(), sb16.begin() + 20);
  Bytes wrongId = sb16;
  wrongId[0] = 'X';
  // 300 bytes of filler stand before a good driver. Read from offset 300 it loads; read from 0 the
  // filler is met where the identification should be, which gives code 10.
  Bytes atOffset(300, 0xEE);
  atOffset.insert(atOffset.end(), sb16.begin(), sb16.end());
  struct Case {
    const char* what;
    const Bytes* contents;  // null: no file
    const char* file;
    int32_t offset;
    uint16_t port;
    uint8_t irq, dma;
    uint16_t code;
    uint16_t portInUse;
    uint8_t irqInUse, dmaInUse;
  };
  // A refusal hands the three values back just as they came in, while a success fills in those
  // left to detection. The same DMA 5 is refused with code 4 for SB1X.DAT and accepted for
  // SB16.DAT, so the allowed settings depend on the card.
  const Case cases[] = {
      {"missing", nullptr, "NONE.DAT", 0, 0xFFFF, 255, 255, 11, 0xFFFF, 255, 255},
      {"wrong identification", &wrongId, "X.DAT", 0, 0xFFFF, 255, 255, 10, 0xFFFF, 255, 255},
      {"too large", &tooLarge, "X.DAT", 0, 0xFFFF, 255, 255, 9, 0xFFFF, 255, 255},
      {"cut short", &cutShort, "X.DAT", 0, 0xFFFF, 255, 255, 11, 0xFFFF, 255, 255},
      {"4096 bytes", &largest, "X.DAT", 0, 0xFFFF, 255, 255, 0, 0x220, 5, 5},
      {"from an offset", &atOffset, "X.DAT", 300, 0xFFFF, 255, 255, 0, 0x220, 5, 5},
      {"offset past the driver", &atOffset, "X.DAT", 0, 0xFFFF, 255, 255, 10, 0xFFFF, 255, 255},
      {"all detected", nullptr, "GUS.DAT", 0, 0xFFFF, 255, 255, 0, 0x220, 11, 1},
      {"all given", nullptr, "PAS.DAT", 0, 0x260, 12, 2, 0, 0x260, 12, 2},
      {"SB 1.0 on DMA 5", nullptr, "SB1X.DAT", 0, 0xFFFF, 255, 5, 4, 0xFFFF, 255, 5},
      {"SB16 on DMA 5", nullptr, "SB16.DAT", 0, 0xFFFF, 255, 5, 0, 0x220, 5, 5},
      {"SB 2.0 at 230h", nullptr, "SB2X.DAT", 0, 0x230, 255, 255, 1, 0x230, 255, 255},
      {"SB Pro on IRQ 3", nullptr, "SBPRO.DAT", 0, 0xFFFF, 3, 255, 2, 0xFFFF, 3, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases without contents use the driver files SetUp wrote, except NONE.DAT, which was never
    // written. X.DAT is overwritten by each case that supplies contents.
    if (c.contents) WriteFile(c.file, *c.contents);
    // The loader changes these, so it gets copies and the table keeps what was asked for.
    uint16_t port = c.port;
    uint8_t irq = c.irq, dma = c.dma;
    EXPECT_EQ(LoadDriver(c.file, port, irq, dma, 45, c.offset), c.code);
    EXPECT_EQ(port, c.portInUse);
    EXPECT_EQ(irq, c.irqInUse);
    EXPECT_EQ(dma, c.dmaInUse);
    SoundKitFreeDriver();
  }
}

TEST_F(SoundKitTest, ADriverFileMustGiveASoundTheCardsHave) {
  // A 1 Hz card would make each period of the host's device last a minute.
  struct Case {
    // Accepted are rates from 4000 to 48000 Hz with both ends included, 8 or 16 bits, and one or
    // two channels. The table steps just outside each rate limit and changes one property at a
    // time.
    uint32_t rate;
    uint8_t bits, channels;
    uint16_t code;
  } cases[] = {
      {1, 16, 2, 11},     {3999, 16, 2, 11},       {4000, 8, 1, 0},    {48000, 16, 2, 0},
      {48001, 16, 2, 11}, {0xFFFFFFFF, 16, 2, 11}, {0, 16, 2, 11},     {22050, 12, 2, 11},
      {22050, 0, 2, 11},  {22050, 16, 3, 11},      {22050, 16, 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + "-bit " + std::to_string(c.channels));
    Bytes driver = DriverImage("SB16.DAT");
    // The rate lies at bytes 41 to 44, lowest byte first, followed by the bits and the channels.
    // 48001 is 0xBB81 and is written as 81 BB 00 00.
    for (int i = 0; i < 4; i++) driver[41 + i] = static_cast<unsigned char>(c.rate >> (8 * i));
    driver[45] = c.bits;
    driver[46] = c.channels;
    WriteFile("X.DAT", driver);
    uint16_t port = 0xFFFF;
    uint8_t irq = 255, dma = 255;
    EXPECT_EQ(LoadDriver("X.DAT", port, irq, dma, 0, 0), c.code);
    SoundKitFreeDriver();
  }
}

TEST_F(SoundKitTest, AVolumeKeyIsHeardWithin25MillisecondsOnEveryCard) {
  // The host's device plays one period while the next waits: a change is
  // heard at worst two periods after it is made.
  for (const DriverFileImage& image : BuildSoundDriverFiles()) {
    SCOPED_TRACE(image.fileName);
    SoundCardInfo card;
    ASSERT_EQ(ParseSoundDriverFile(image.bytes, card), 0);
    // The larger buffer shows that time limits the period as well as space: 65535 bytes would hold
    // 16,383 frames of 16-bit stereo, about 371 ms at 44.1 kHz.
    for (uint16_t buffer : {uint16_t{4096}, uint16_t{65535}}) {
      soundkit::CardFormat format{card.sampleRate, card.bits, card.channels};
      SCOPED_TRACE(buffer);
      const uint32_t period = soundkit::HostPeriodFrames(format, buffer);
      // Two periods in milliseconds are 2 * 1000 * period / rate. At 44100 Hz the limit of 25
      // allows 551 frames, which take 24.99 ms, but not 552.
      EXPECT_LE(2000.0 * period / format.rate, 25.0) << period << " frames at " << format.rate << " Hz";
      EXPECT_LE(period * format.FrameBytes(), buffer);
    }
  }
  // The slowest card a driver file may give, with a buffer of a few frames.
  EXPECT_LE(2000.0 * soundkit::HostPeriodFrames(soundkit::CardFormat{4000, 16, 2}, 4096) / 4000, 25.0);
}

// The load fails with 6 and the card must stay off: virtual time passes and yet no frame is
// recorded, though closing the output still leaves a readable WAV file.
TEST_F(SoundKitTest, DeviceThatDoesNotRespondAnswers6) {
  sim::soundDeviceResponds = false;
  EXPECT_EQ(LoadDriver("SB16.DAT"), 6);
  sim::SoundVirtualTimePassed(100000);
  EXPECT_TRUE(Finish().data.empty());
}

// Forced codes 0, 5 and 13 leave the card running, while 4 and 6 do not. Since no song is loaded,
// the length of the recorded silence is what tells whether the card was started.
TEST_F(SoundKitTest, ForcedDriverCodeStartsTheCardOnlyWhenTheProgramGoesOn) {
  struct Case {
    const char* file;
    int forced;
    bool plays;
  };
  const Case cases[] = {{"SB16.DAT", 6, false}, {"SB16.DAT", 4, false}, {"SB16.DAT", 0, true},
                        {"SB16.DAT", 5, true},  {"SB16.DAT", 13, true}, {"GONE.DAT", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " forced " + std::to_string(c.forced));
    sim::forcedDriverCode = c.forced;
    if (std::string(c.file) == "GONE.DAT") std::remove("SB16.DAT");
    EXPECT_EQ(LoadDriver(c.file), c.forced);
    sim::SoundVirtualTimePassed(10000);
    // A running card records 10,000 us at 44100 Hz, which is 441 frames of 4 bytes.
    EXPECT_EQ(Finish().data.size(), c.plays ? 441u * 4u : 0u);
    SoundKitFreeDriver();
  }
  // A missing file of a known card name still starts that card.
  sim::forcedDriverCode = 0;
  std::remove("SB1X.DAT");
  EXPECT_EQ(LoadDriver("SB1X.DAT"), 0);
  sim::SoundVirtualTimePassed(10000);
  Wav w = Finish();
  EXPECT_EQ(w.rate, 22050u);
  // 10 ms at 22050 Hz is 220.5 frames; the half frame is not written, and a frame of this card is
  // one byte.
  EXPECT_EQ(w.data.size(), 220u);
}

// Code 3 answers contents that are no module, 1 a module the player cannot take, and 4 one that is
// too large. The channel map has to be written in each of these cases too, not only after a
// successful load.
TEST_F(SoundKitTest, ModuleLoaderCodesAndChannelMap) {
  Bytes text;
  for (const char* p = "These lines are an article, not a song.\n"; *p; p++) text.push_back(*p);
  // A packed-module container whose contents do not unpack.
  Bytes damagedPack(600, 0x55);
  std::memcpy(damagedPack.data(), "PP20\x09\x0A\x0B\x0C", 8);  // tag, then the packer's efficiency
  damagedPack[597] = 0x10;                                     // unpacked size 4 KB, no bits to skip
  // Together with the byte at 597 these give the unpacked size, highest byte first: 00 10 00 is
  // 4096.
  damagedPack[596] = damagedPack[598] = 0;
  damagedPack[599] = 8;
  Bytes tooLarge = MakeMod("M.K.", 4);
  // The zeros come after a complete module, so only the size separates this case from the next
  // one, which stops exactly at the limit and loads.
  tooLarge.resize(soundkit::kMaxModuleBytes + 1, 0);
  Bytes largest = MakeMod("M.K.", 4);
  largest.resize(soundkit::kMaxModuleBytes, 0);
  Bytes atOffset(77, 'x');
  Bytes mod6 = MakeMod("6CHN", 6);
  atOffset.insert(atOffset.end(), mod6.begin(), mod6.end());
  struct Case {
    const char* what;
    Bytes contents;
    int32_t offset;
    uint16_t code;
    int channels;
  };
  const Case cases[] = {
      {"text", text, 0, 3, 0},
      {"empty", {}, 0, 3, 0},
      // Packed: the player knows the container but cannot unpack it.
      {"packed", damagedPack, 0, 1, 0},
      {"over 4 MB", tooLarge, 0, 4, 0},
      {"4 MB", largest, 0, 0, 4},
      {"4 channels", MakeMod("M.K.", 4), 0, 0, 4},
      {"6 channels from an offset", atOffset, 77, 0, 6},
      {"8 channels", MakeMod("8CHN", 8), 0, 0, 8},
      {"32 channels", MakeMod("32CH", 32), 0, 0, 32},
      {"33 channels", MakeMod("33CH", 33), 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("song.dat", c.contents);
    ModuleHeader header;
    // The header is filled with a value the map never holds, so an entry the loader failed to
    // write would show up below.
    std::memset(header.bytes, 0x5A, sizeof header.bytes);
    EXPECT_EQ(LoadModule("song.dat", header, c.offset), c.code);
    // The map takes bytes 82 to 113. With 6 channels, bytes 82 to 87 hold 0 to 5 and the other 26
    // hold 0xFF; after a refusal all 32 are 0xFF.
    for (int i = 0; i < 32; i++) EXPECT_EQ(header.bytes[82 + i], i < c.channels ? i : 0xFF) << "byte " << 82 + i;
    SoundKitFreeModule();
  }
}

// Forcing changes the answer in both directions: a good module is reported as 4, and a text as 0.
// The text's map still starts with 0xFF, because the forced success does not give it any channels.
TEST_F(SoundKitTest, ForcedModuleCode) {
  WriteFile("song.mod", MakeMod("M.K.", 4));
  ModuleHeader header;
  sim::forcedModuleCode = 4;
  EXPECT_EQ(LoadModule("song.mod", header), 4);
  sim::forcedModuleCode = 0;
  WriteFile("text.txt", Bytes(100, 'a'));
  EXPECT_EQ(LoadModule("text.txt", header), 0);
  EXPECT_EQ(header.bytes[82], 0xFF);
}

TEST_F(SoundKitTest, EachCardRendersAtItsRateAndDepth) {
  struct Case {
    const char* driver;
    // The setting affects the rate as well as the card does: SB16.DAT runs at 44100 Hz with 45 and
    // at 22000 Hz with 22.
    uint16_t firstSetting;
    uint32_t rate;
    uint16_t bits, channels;
  };
  const Case cases[] = {
      {"SB1X.DAT", 45, 22050, 8, 1},  {"SB2X.DAT", 45, 44100, 8, 1}, {"SBPRO.DAT", 45, 22050, 8, 2},
      {"SB16.DAT", 45, 44100, 16, 2}, {"GUS.DAT", 45, 44100, 16, 2}, {"SB16.DAT", 22, 22000, 16, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " at " + std::to_string(c.firstSetting) + " kHz");
    uint16_t port = 0xFFFF;
    uint8_t irq = 255, dma = 255;
    ASSERT_EQ(LoadDriver(c.driver, port, irq, dma, c.firstSetting), 0);
    PlayFixtureSong(64);
    sim::SoundVirtualTimePassed(100000);
    Wav w = Finish();
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.bits, c.bits);
    EXPECT_EQ(w.channels, c.channels);
    const uint32_t frameBytes = c.bits / 8u * c.channels;
    EXPECT_EQ(w.blockAlign, frameBytes);
    EXPECT_EQ(w.byteRate, c.rate * frameBytes);
    // 100,000 us is a tenth of a second: 44100 Hz in 16-bit stereo gives 4,410 frames, or 17,640
    // bytes.
    EXPECT_EQ(w.dataSize, c.rate / 10 * frameBytes);
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts for 36.
    EXPECT_EQ(w.riffSize, 36 + w.dataSize);
    ASSERT_EQ(w.data.size(), w.dataSize);
    // The square wave swings both ways around the card's silence.
    std::vector<int> s = Samples(w);
    // Both start at silence, so each limit below needs samples on its own side: beyond 6 either
    // way for 8-bit cards, and beyond 1638 for 16-bit ones. A wave shifted to one side of silence
    // would miss one of them.
    int low = 0, high = 0;
    for (int v : s) low = std::min(low, v), high = std::max(high, v);
    const int fullScale = c.bits == 8 ? 127 : 32767;
    EXPECT_LT(low, -fullScale / 20);
    EXPECT_GT(high, fullScale / 20);
    SoundKitFreeModule();
    SoundKitFreeDriver();
  }
}

// The fraction of a frame left over from one stretch must carry into the next. Seven stretches of
// 3,333 us make 23,331 us, or 1,028 whole frames at 44100 Hz; rounding each stretch down by itself
// would give 7 * 146 = 1,022.
TEST_F(SoundKitTest, VirtualTimeGivesExactlyThatMuchSound) {
  struct Case {
    const char* driver;
    uint32_t rate, frameBytes;
    std::vector<uint64_t> stretches;
  };
  const Case cases[] = {
      {"SB16.DAT", 44100, 4, std::vector<uint64_t>(7, 3333)},
      {"SB1X.DAT", 22050, 1, std::vector<uint64_t>(1000, 1)},
      {"SBPRO.DAT", 22050, 2, std::vector<uint64_t>(70, 14286)},
      {"GUS.DAT", 44100, 4, {0, 1, 999999, 250000, 0, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    ASSERT_EQ(LoadDriver(c.driver), 0);
    PlayFixtureSong(64);
    uint64_t total = 0;
    for (uint64_t us : c.stretches) {
      sim::SoundVirtualTimePassed(us);
      total += us;
    }
    // The product is taken before the division, in 64 bits, so the only rounding is the one at the
    // end.
    EXPECT_EQ(Finish().data.size(), total * c.rate / 1000000 * c.frameBytes);
    SoundKitFreeModule();
    SoundKitFreeDriver();
  }
}

TEST_F(SoundKitTest, VolumeScalesTheOutputFromTheNextSample) {
  std::vector<int> byVolume[3];
  const uint8_t volumes[3] = {64, 32, 0};
  // Each volume gets a fresh driver and the song from its beginning, so the same index in the
  // three recordings is the same moment of the music.
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(LoadDriver("SB16.DAT"), 0);
    PlayFixtureSong(volumes[i]);
    sim::SoundVirtualTimePassed(50000);
    byVolume[i] = Samples(Finish());
    SoundKitFreeModule();
    SoundKitFreeDriver();
  }
  ASSERT_EQ(byVolume[0].size(), 2205u * 2u);
  ASSERT_EQ(byVolume[1].size(), byVolume[0].size());
  int peak = 0;
  for (size_t i = 0; i < byVolume[0].size(); i++) {
    peak = std::max(peak, std::abs(byVolume[0][i]));
    // Half of an odd sample is not a whole number, so a difference of up to 1 is allowed for
    // rounding. At volume 0 the match must be exact.
    EXPECT_NEAR(byVolume[1][i], byVolume[0][i] / 2.0, 1.0) << "sample " << i;
    EXPECT_EQ(byVolume[2][i], 0) << "sample " << i;
  }
  // Without this, a recording that was silent at full volume would pass the comparisons above.
  EXPECT_GT(peak, 1000);

  // A change in the middle of a run: the sound after it is silent.
  ASSERT_EQ(LoadDriver("SB1X.DAT"), 0);
  PlayFixtureSong(64);
  // 20 ms at 22050 Hz is exactly 441 frames of one byte, so the volume change falls between bytes
  // 440 and 441, where the two loops below divide the data.
  sim::SoundVirtualTimePassed(20000);
  SoundKitSetVolume(0);
  sim::SoundVirtualTimePassed(20000);
  Wav w = Finish();
  ASSERT_EQ(w.data.size(), 2u * 441u);
  int before = 0;
  for (size_t i = 0; i < 441; i++) before = std::max(before, std::abs(w.data[i] - 128));
  EXPECT_GT(before, 5);
  for (size_t i = 441; i < w.data.size(); i++) EXPECT_EQ(w.data[i], 128) << "byte " << i;
}

TEST_F(SoundKitTest, SilenceUnlessMixingAndPlaying) {
  ASSERT_EQ(LoadDriver("SB16.DAT"), 0);
  WriteFile("song.mod", MakeMod("M.K.", 4));
  ModuleHeader header;
  ASSERT_EQ(LoadModule("song.mod", header), 0);
  // Full volume is set at the start, so the silence in the three stretches cannot come from the
  // volume.
  SoundKitSetVolume(64);
  sim::SoundVirtualTimePassed(10000);  // loaded, mixer not started
  SoundKitStartMixer(4, 0);
  sim::SoundVirtualTimePassed(10000);  // mixing, not playing
  SoundKitStartPlaying();
  SoundKitStopPlaying();
  sim::SoundVirtualTimePassed(10000);  // stopped again
  std::vector<int> s = Samples(Finish());
  // The card runs the whole time and records silence instead of leaving a gap: three stretches of
  // 441 frames with two samples each.
  ASSERT_EQ(s.size(), 3u * 441u * 2u);
  for (size_t i = 0; i < s.size(); i++) ASSERT_EQ(s[i], 0) << "sample " << i;
}

// Each release is called with nothing loaded, after a load, and once more after that. The
// recording then has to hold the first 10 ms alone, since the time after the driver's release adds
// nothing.
TEST_F(SoundKitTest, ReleasesAreHarmlessAndEndTheSound) {
  SoundKitFreeDriver();  // nothing loaded
  SoundKitFreeModule();
  ASSERT_EQ(LoadDriver("SB16.DAT"), 0);
  PlayFixtureSong(64);
  sim::SoundVirtualTimePassed(10000);
  SoundKitStopPlaying();
  SoundKitStopMixer();
  SoundKitFreeModule();
  SoundKitFreeModule();
  SoundKitFreeDriver();
  SoundKitFreeDriver();
  sim::SoundVirtualTimePassed(10000);  // the card is off: not recorded
  EXPECT_EQ(Finish().data.size(), 441u * 4u);
  EXPECT_FALSE(SoundKitHasExpandedMemory());
}

TEST_F(SoundKitTest, NoCardLeavesAnEmptyWavAndNoFileNamedRendersNothing) {
  // With no driver loaded the output still closes into a valid header, which then gives 44100 Hz
  // and two channels.
  Wav w = Finish();
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.dataSize, 0u);
  EXPECT_TRUE(w.data.empty());

  // The first half of the test left a file here, so it is removed; otherwise the last check would
  // read that one instead of showing that no new file was made.
  std::remove(wavPath_.c_str());
  sim::SoundSetWavOutput(nullptr);
  ASSERT_EQ(LoadDriver("SB16.DAT"), 0);
  PlayFixtureSong(64);
  sim::SoundVirtualTimePassed(100000);
  sim::SoundCloseOutput();
  EXPECT_TRUE(ReadFile(wavPath_).empty());
}

// A device that takes nothing by itself: the test pulls the sound, with the
// song mixed that many stretches ahead.
class PulledDevice final : public soundkit::Device {
 public:
  explicit PulledDevice(uint32_t ahead) : ahead_(ahead) {}
  // Accepts any format and starts nothing, so sound moves only when the test calls Render, and the
  // order of rendering and control calls is the same in every run.
  bool Open(soundkit::Kit&, const soundkit::CardFormat&, uint32_t) override { return true; }
  void Close() override {}
  uint32_t StretchesMixedAhead() const override { return ahead_; }

 private:
  uint32_t ahead_;
};

// The same steps run on two kits, one mixing a single stretch ahead and one mixing eight. A volume
// change, stop or new song must take effect at the same byte in both, even when the second kit has
// already mixed beyond that point.
TEST_F(SoundKitTest, MixingAheadGivesTheSameSoundAndTheVolumeOfEachPeriod) {
  const std::string music = std::string(QM_SOURCE_DIR) + "/issue/music/";
  // What the program and the device do, in order: r N renders N frames,
  // v sets the volume, m/M stop/start the mixer, p/P stop/start playing, s
  // loads another song and starts it.
  struct Step {
    // Only v and s use the value. An r step renders one host period whatever its number says.
    char what;
    uint32_t value;
  };
  const std::vector<Step> steps = {
      {'r', 0}, {'r', 0}, {'v', 40}, {'r', 0}, {'r', 0}, {'r', 0}, {'v', 0}, {'r', 0}, {'v', 64}, {'r', 0},
      {'m', 0}, {'r', 0}, {'M', 0},  {'r', 0}, {'r', 0}, {'p', 0}, {'r', 0}, {'P', 0}, {'r', 0},  {'r', 0},
      {'s', 3}, {'r', 0}, {'v', 13}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'s', 2},  {'r', 0},
      {'r', 0}, {'r', 0}, {'v', 64}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0},  {'r', 0},
  };
  for (const char* card : {"SB16.DAT", "SB1X.DAT", "SBPRO.DAT"}) {
    SCOPED_TRACE(card);
    std::vector<uint8_t> heard[2];
    const uint32_t aheads[2] = {1, 8};
    for (int k = 0; k < 2; k++) {
      // Declared before the kit that is built on it, so it is destroyed after the kit.
      PulledDevice device(aheads[k]);
      soundkit::Kit kit(device);
      uint16_t port = 0xFFFF;
      uint8_t irq = 255, dma = 255;
      ASSERT_EQ(kit.LoadDriver(card, 0, 45, 4096, port, irq, dma), 0);
      const uint32_t period = soundkit::HostPeriodFrames(kit.Format(), kit.MixingBufferBytes());
      // Later calls replace the song without freeing the old one first, and leave the mixer and
      // the volume as the steps have set them.
      auto load = [&](int song) {
        uint16_t handle = 0;
        ASSERT_EQ(DosOpen((music + "song" + std::to_string(song) + ".xm").c_str(), kDosRead, handle), 0);
        ModuleHeader header;
        uint16_t flag = 0;
        ASSERT_EQ(kit.LoadModule(handle, 0, flag, header), 0);
        DosClose(handle);
        kit.StartPlaying();
      };
      load(2);
      kit.StartMixer(32, 0);
      kit.SetVolume(64);
      for (const Step& step : steps) {
        if (step.what == 'r') {
          // The old size is where the new period begins. The pointer is taken after the resize,
          // which may move the buffer.
          size_t at = heard[k].size();
          heard[k].resize(at + static_cast<size_t>(period) * kit.Format().FrameBytes());
          kit.Render(heard[k].data() + at, period);
        } else if (step.what == 'v') {
          kit.SetVolume(static_cast<uint8_t>(step.value));
        } else if (step.what == 'm') {
          kit.StopMixer();
        } else if (step.what == 'M') {
          kit.StartMixer(32, 0);
        } else if (step.what == 'p') {
          kit.StopPlaying();
        } else if (step.what == 'P') {
          kit.StartPlaying();
        } else {
          load(static_cast<int>(step.value));
        }
      }
      kit.FreeModule();
      kit.FreeDriver();
    }
    ASSERT_EQ(heard[0].size(), heard[1].size());
    size_t loud = 0;
    for (size_t i = 0; i < heard[0].size(); i++) {
      ASSERT_EQ(heard[0][i], heard[1][i]) << "byte " << i;
      // Silence is 0 on the 16-bit card and 128 on the 8-bit ones, so neither counts. The quarter
      // demanded below keeps two equally silent recordings from passing, while leaving room for
      // the steps that are meant to be silent.
      loud += heard[0][i] != 0 && heard[0][i] != 128;
    }
    EXPECT_GT(loud, heard[0].size() / 4);
  }
}

TEST_F(SoundKitTest, EveryCallIsTraced) {
  FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  pc::traceFile = trace;
  LoadDriver("GUS.DAT");
  uint16_t port = 0x230;
  uint8_t irq = 7, dma = 3;
  LoadDriver("SB1X.DAT", port, irq, dma);
  PlayFixtureSong(40);
  SoundKitStopPlaying();
  SoundKitStopMixer();
  SoundKitFreeModule();
  SoundKitHasExpandedMemory();
  SoundKitFreeDriver();
  // TearDown calls the kit again, so tracing has to end before the stream is closed.
  pc::traceFile = nullptr;
  // A stream that was written to must be repositioned before it is read, and the reading has to
  // start at the first line.
  std::rewind(trace);
  std::string text;
  // The character is kept as an int so that EOF stays distinct from a byte of 0xFF.
  for (int ch; (ch = std::fgetc(trace)) != EOF;) text.push_back(static_cast<char>(ch));
  std::fclose(trace);
  for (const char* line :
       {"SoundKitLoadDriver GUS.DAT 0 45 4096 FFFF 255 255 -> 0\n",
        "SoundKitLoadDriver SB1X.DAT 0 45 4096 0230 7 3 -> 0\n", "SoundKitLoadModule ", "SoundKitStartMixer 4 0 -> 0\n",
        "SoundKitStartPlaying\n", "SoundKitSetVolume 40\n", "SoundKitStopPlaying\n", "SoundKitStopMixer\n",
        "SoundKitFreeModule\n", "SoundKitHasExpandedMemory -> 0\n", "SoundKitFreeDriver\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
}

}  // namespace

TEST_F(SoundKitTest, EveryLayoutThePlayerReadsIsHeard) {
  struct Case {
    std::string what;
    Bytes contents;
    int channels;
  };
  std::vector<Case> cases;
  const struct {
    const char* tag;
    int channels;
  } tags[] = {{"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"N.T.", 4}, {"FEST", 4},  {"FLT4", 4}, {"FLT8", 8},
              {"EXO4", 4}, {"EXO8", 8}, {"CD61", 6}, {"CD81", 8}, {"OKTA", 8},  {"OCTA", 8}, {"LARD", 4},
              {"NSMS", 4}, {"TDZ1", 1}, {"TDZ4", 4}, {"TDZ9", 9}, {"16CN", 16}, {"32CN", 32}};
  for (const auto& t : tags)
    cases.push_back({std::string("MOD ") + t.tag, layouts::Mod(t.tag, t.channels), t.channels});
  for (int n = 2; n <= 32; n++) {
    char tag[5];
    std::snprintf(tag, sizeof tag, n < 10 ? "%dCHN" : "%dCH", n);
    cases.push_back({std::string("MOD ") + tag, layouts::Mod(tag, n), n});
  }
  cases.push_back({"MOD of 15 instruments, no tag", layouts::Mod(nullptr, 4), 4});
  cases.push_back({"XM", layouts::Xm(), 4});
  cases.push_back({"S3M", layouts::S3m(), 4});
  cases.push_back({"IT", layouts::It(), 1});
  cases.push_back({"MTM", layouts::Mtm(), 4});
  cases.push_back({"669", layouts::Composer669(), 8});
  // Files the player reads leniently: cut short in a sample, loops past the
  // sample's end.
  Bytes mod = layouts::Mod("M.K.", 4);
  cases.push_back({"MOD cut short in its sample", Bytes(mod.begin(), mod.end() - 40), 4});
  Bytes loop = mod;
  loop[20 + 29] = 200;  // a loop of 200 words in a sample of 32
  cases.push_back({"MOD whose loop runs past its sample", loop, 4});
  loop = mod;
  loop[20 + 27] = 100;  // a loop from word 100
  cases.push_back({"MOD whose loop starts past its sample", loop, 4});
  for (auto [what, song, channels] :
       {std::tuple{"XM", layouts::Xm(), 4}, std::tuple{"S3M", layouts::S3m(), 4}, std::tuple{"IT", layouts::It(), 1}})
    cases.push_back({std::string(what) + " cut short in its sample", Bytes(song.begin(), song.end() - 30), channels});
  // Songs whose headers claim many patterns, or whose pattern headers are
  // damaged, that the player reads within the kit's memory.
  cases.push_back({"XM of 600 patterns of 256 rows of 32 channels (29 MB)", layouts::Xm(32, 600, 256), 32});
  Bytes xm = layouts::Xm(32, 2100, 1);
  layouts::Put32(xm, 60 + 276, 64 * 1024);  // the first pattern header claims 64 KB: the player reads on
  cases.push_back({"XM of 2,100 patterns whose first pattern header claims 64 KB", xm, 32});
  Bytes it = layouts::It(240, 512);
  const size_t pattern = 0xC0 + 2 + 4 + 4 * 240 + 0x50;
  layouts::Put16(it, pattern, 0xFFFF);  // the packed cells run past the end
  cases.push_back({"IT of 240 patterns of 512 rows whose cells claim 64 KB", it, 1});
  Bytes s3m = layouts::S3m();
  layouts::Put16(s3m, 0x24, 3000);  // the pattern table runs on into the rest of the file
  s3m.resize(0x60 + 2 + 2 * 3001, 0);
  cases.push_back({"S3M that claims 3,000 patterns", s3m, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LoadDriver("SB16.DAT"), 0);
    WriteFile("song.dat", c.contents);
    ModuleHeader header;
    ASSERT_EQ(LoadModule("song.dat", header), 0);
    for (int i = 0; i < 32; i++) EXPECT_EQ(header.bytes[82 + i], i < c.channels ? i : 0xFF) << "byte " << 82 + i;
    SoundKitStartMixer(static_cast<uint8_t>(c.channels), 0);
    SoundKitStartPlaying();
    SoundKitSetVolume(64);
    sim::SoundVirtualTimePassed(50000);
    int peak = 0;
    for (int v : Samples(Finish())) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1000);
    SoundKitFreeModule();
    SoundKitFreeDriver();
  }
}

TEST_F(SoundKitTest, AHeaderBombIsRefusedInBoundedMemory) {
  // Each layout's header at the most it can claim. Those whose patterns the
  // player cannot hold in the kit's memory, or whose channels it does not
  // have, are refused before they are loaded; the rest load.
  Bytes mod = layouts::Mod("M.K.", 4);
  Bytes mostPatterns = mod;
  std::fill(mostPatterns.begin() + 952, mostPatterns.begin() + 952 + 128, 127);  // every order names pattern 127
  mostPatterns[950] = 128;
  Bytes xm = layouts::Xm(32, 4000, 1);
  Bytes xmShortInstrument = layouts::Xm();
  const size_t instrument = 60 + 276 + 9 + (xmShortInstrument[60 + 276 + 7] | xmShortInstrument[60 + 276 + 8] << 8);
  xmShortInstrument[instrument] = 243;
  xmShortInstrument[instrument + 1] = 0;
  struct Case {
    const char* what;
    Bytes contents;
    uint16_t code;
  } cases[] = {
      {"XM, 65,535 patterns of 256 rows of 32 channels (3 GB)", hostile::Xm(32, 65535, 256), 4},
      {"XM, 127 channels", hostile::Xm(127, 65535, 256), 1},
      {"XM, no channels", hostile::Xm(0, 1, 64), 1},
      {"MPTM, 4,000 patterns of 1,024 rows of 32 channels (786 MB)", layouts::Mptm(4000, 1024, 32), 4},
      {"IT, 240 patterns of 1,024 rows of 64 channels", layouts::It(240, 1024, 64), 1},
      // Headers that claim more than they hold, read by the player within
      // the kit's memory.
      {"XM, 600 patterns of 256 rows (29 MB)", hostile::Xm(32, 600, 256), 0},
      {"XM, 256 patterns of 256 rows: the most a tracker makes", hostile::Xm(32, 256, 256), 0},
      {"S3M, 65,535 patterns: the player reads 255", hostile::S3m(65535), 0},
      {"S3M, 4 patterns", hostile::S3m(4), 0},
      {"IT, 65,535 patterns: the player reads 240", hostile::It(65535), 0},
      {"IT, 4 patterns", hostile::It(4), 0},
      {"MOD, 128 patterns named, one there", mostPatterns, 0},
      {"MTM, 256 patterns", layouts::Mtm(256), 0},
      {"669, 128 patterns", layouts::Composer669(128), 0},
      // Too short for the table of its patterns: no XM to the player.
      {"XM, 65,535 patterns claimed, 10 written", hostile::Xm(32, 65535, 256, 10), 3},
      // What the player reads though it is silent: a MOD cut short in its
      // pattern, an XM whose instrument header is shorter than usual, an XM
      // of many patterns cut short in them.
      {"MOD cut short in its pattern", Bytes(mod.begin(), mod.begin() + 1084 + 600), 0},
      {"XM of a 243-byte instrument header", xmShortInstrument, 0},
      {"XM of 4,000 patterns of 32 channels cut short in them (30 MB)", Bytes(xm.begin(), xm.begin() + 16200), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("song.dat", c.contents);
    ModuleHeader header;
    EXPECT_EQ(LoadModule("song.dat", header), c.code);
    SoundKitFreeModule();
  }

  // A song the weighing passes is bounded while it loads: the 3 GB bomb
  // handed to the loader unweighed is refused within the kit's memory.
#ifndef _WIN32
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
#endif
  Bytes bomb = hostile::Xm(32, 65535, 256);
  openmpt_module* module = nullptr;
  EXPECT_EQ(soundkit::LoadModuleWithinBudget(bomb.data(), bomb.size(), module), 4);
  EXPECT_EQ(module, nullptr);
#ifndef _WIN32  // (the peak's size as POSIX tells it)
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KB";
#endif
  Bytes song = layouts::Xm();
  ASSERT_EQ(soundkit::LoadModuleWithinBudget(song.data(), song.size(), module), 0);
  openmpt_module_destroy(module);
}
