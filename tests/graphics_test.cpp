#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "program/graphics/fonts/fonts.h"
#include "program/graphics/palette.h"
#include "program/graphics/text.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "pc/video_bios.h"
#include "test_support.h"

using testing_support::EndCodeOf;
using testing_support::FreshMachine;

namespace {

uint8_t Screen(uint32_t x, uint32_t y) { return pc::machine.vram[y * 640 + x]; }

void FreshScreen() {
  FreshMachine();
  SetupVideo();
}

}  // namespace

TEST(VideoSurface, SetupReadsTheModeInformation) {
  struct Case {
    uint16_t granularity, windowSize, xResolution;
    uint16_t width, height;
    uint8_t bankStep;
    uint32_t bankBytes;
  } cases[] = {
      {64, 64, 640, 640, 480, 1, 65536}, {4, 64, 640, 640, 480, 16, 65536},
      {0, 64, 640, 640, 480, 64, 65536},  // a zero granularity counts as 1
      {64, 64, 0, 320, 200, 0, 65536},    // no X resolution: one 320 x 200 bank
      {64, 0, 640, 640, 480, 0, 1},
  };
  for (const Case& c : cases) {
    FreshMachine();
    pc::machine.granularityKb = c.granularity;
    pc::machine.windowSizeKb = c.windowSize;
    pc::machine.xResolution = c.xResolution;
    SetupVideo();
    EXPECT_EQ(Video.width, c.width);
    EXPECT_EQ(Video.height, c.height);
    EXPECT_EQ(Video.bankStep, c.bankStep);
    EXPECT_EQ(Video.bankBytes, c.bankBytes);
    EXPECT_EQ(Video.modeNumber, 0x101);
  }
  pc::machine = pc::Machine{};
}

TEST(VideoSurface, NoVesaModeIsTheFatalStop) {
  FreshMachine();
  pc::machine.vesa = false;
  EXPECT_EQ(EndCodeOf(SetupVideo), 7);
  pc::machine.vesa = true;
}

TEST(VideoSurface, PixelsAcrossTheBankBoundaries) {
  FreshScreen();
  // The four lines that cross a bank boundary, each side of the crossing.
  struct Case {
    uint16_t x, y;
    uint16_t bank;
  } cases[] = {{255, 102, 0}, {256, 102, 1}, {511, 204, 1}, {512, 204, 2}, {127, 307, 2},
               {128, 307, 3}, {383, 409, 3}, {384, 409, 4}, {639, 479, 4}};
  uint8_t colour = 1;
  for (const Case& c : cases) {
    PutPixel(c.x, c.y, colour);
    EXPECT_EQ(Video.currentBank, c.bank) << c.x << "," << c.y;
    EXPECT_EQ(Video.lastPutWindow, c.bank);
    EXPECT_EQ(Screen(c.x, c.y), colour);
    EXPECT_EQ(GetPixel(c.x, c.y), colour);
    colour++;
  }
}

TEST(VideoSurface, OutOfRangePixelsSelectABankButWriteNothing) {
  FreshScreen();
  uint8_t before[pc::kScreenBytes];
  std::memcpy(before, pc::machine.vram, sizeof before);

  PutPixel(10, 10, 256);  // a colour above 255 changes nothing at all
  EXPECT_EQ(Video.currentBank, 0);
  EXPECT_EQ(Video.lastPutWindow, 0);

  PutPixel(640, 479, 5);
  EXPECT_EQ(Video.currentBank, 4);
  EXPECT_EQ(Video.lastPutWindow, 4);
  PutPixel(65535, 0, 5);
  EXPECT_EQ(Video.currentBank, 0);
  PutPixel(65535, 1, 5);
  EXPECT_EQ(Video.currentBank, 1);
  EXPECT_EQ(std::memcmp(before, pc::machine.vram, sizeof before), 0);
  // Nothing beyond the visible screen was written either.
  for (uint32_t i = pc::kScreenBytes; i < pc::kVideoMemoryBytes; i++) ASSERT_EQ(pc::machine.vram[i], 0) << i;
}

TEST(VideoSurface, GetPixelPastTheLineReadsTheNextLine) {
  FreshScreen();
  PutPixel(0, 101, 77);
  EXPECT_EQ(GetPixel(640, 100), 77);
}

TEST(VideoSurface, AWindowBeyondVideoMemoryTouchesNothing) {
  FreshScreen();
  SetWindow(200);
  VideoWindow()[0] = 0xAA;
  VideoWindow()[65535] = 0xAA;
  for (uint32_t i = 0; i < pc::kVideoMemoryBytes; i++) ASSERT_EQ(pc::machine.vram[i], 0) << i;
  SetWindow(7);  // the last 64 KB of video memory is still reachable
  VideoWindow()[65535] = 0x55;
  EXPECT_EQ(pc::machine.vram[pc::kVideoMemoryBytes - 1], 0x55);
}

namespace {

// The pixels DrawText should set for one glyph of a font.
void ExpectGlyph(uint8_t font, uint8_t c, int x, int y, uint8_t colour) {
  const uint8_t* glyph = &FontData[font - 1][c * 16];
  for (int j = 0; j < 16; j++)
    for (int k = 0; k < 8; k++)
      if (glyph[j] & (0x80 >> k)) {
        if (y + j + 3 < 480 && x + k < 640) {
          EXPECT_EQ(Screen(x + k, y + j + 3), colour) << int(c) << " " << j << "," << k;
        }
      }
}

int CountNonZero() {
  int n = 0;
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) n += pc::machine.vram[i] != 0;
  return n;
}

}  // namespace

TEST(DrawText, FontCodesPersistAndTakeNoCell) {
  FreshScreen();
  currentFont = 1;
  CountedString s{};
  AppendChar(s, 5);
  AppendString(s, MakeString("AB"));
  DrawText(2, 3, 200, s, 0);
  EXPECT_EQ(currentFont, 5);
  ExpectGlyph(5, 'A', 16, 48, 200);
  ExpectGlyph(5, 'B', 24, 48, 200);
  DrawText(0, 10, 201, MakeString("H"), 0);
  ExpectGlyph(5, 'H', 0, 160, 201);  // still font 5

  FreshScreen();
  DrawText(0, 0, 128, MakeString("\x07"), 1);
  EXPECT_EQ(currentFont, 7);
  EXPECT_EQ(CountNonZero(), 0);
}

TEST(DrawText, SkippedCodesAndCarriageReturn) {
  FreshScreen();
  currentFont = 7;
  CountedString s = MakeString("A");
  const uint8_t skipped[] = {0, 8, 9, 10, 11, 12, 14, 20, 31};
  for (uint8_t c : skipped) AppendChar(s, c);
  AppendChar(s, 'B');
  AppendChar(s, 13);
  AppendChar(s, 'C');
  DrawText(10, 2, 150, s, 0);
  ExpectGlyph(7, 'A', 80, 32, 150);
  ExpectGlyph(7, 'B', 88, 32, 150);  // the skipped codes did not advance
  ExpectGlyph(7, 'C', 80, 48, 150);  // code 13: next row at the start column
}

TEST(DrawText, ShadowComesBeforeThePixelAndTheNextGlyphsShadowWins) {
  FreshScreen();
  currentFont = 7;
  DrawText(5, 5, 140, MakeString("HH"), 1);
  const uint8_t* h = &FontData[6]['H' * 16];
  for (int j = 0; j < 16; j++)
    for (int k = 0; k < 8; k++) {
      if (!(h[j] & (0x80 >> k))) continue;
      // Each set pixel of the second H is its colour; its shadow, one left
      // and one down, is 0 unless a glyph pixel was drawn there afterwards.
      EXPECT_EQ(Screen(48 + k, 80 + j + 3), 140);
      int sx = 48 + k - 1, sj = j + 1;
      bool coveredLater = sj < 16 && (k - 1) >= 0 && (h[sj] & (0x80 >> (k - 1)));
      if (!coveredLater) {
        EXPECT_EQ(Screen(sx, 80 + sj + 3), 0) << j << "," << k;
      }
    }
}

TEST(DrawText, ClipsAtTheScreenEdges) {
  FreshScreen();
  currentFont = 7;
  DrawText(79, 29, 99, MakeString("\xDB"), 1);  // a full block at the last cell
  for (int x = 632; x < 640; x++) {
    EXPECT_EQ(Screen(x, 479), FontData[6][0xDB * 16 + 12] ? 99 : 0);
  }
  // Glyph rows 13 to 15 fall below the screen; nothing wrapped to the top.
  for (int x = 0; x < 640; x++) EXPECT_EQ(Screen(x, 0), 0);
  // A shadow left of column 0 is dropped.
  FreshScreen();
  DrawText(0, 1, 99, MakeString("\xDB"), 1);
  EXPECT_EQ(Screen(639, 16 + 3), 0);
}

TEST(DrawText, EmptyTextStillPutsTheWindowBack) {
  FreshScreen();
  PutPixel(639, 479, 1);  // lastPutWindow is bank 4
  SetWindow(0);
  DrawText(0, 0, 1, CountedString{}, 0);
  EXPECT_EQ(pc::machine.windowPosition, 4);
}

TEST(Palette, FadesTakeTheLargestComponentPlusOnePasses) {
  FreshScreen();
  for (int i = 0; i < 768; i++) StoredPalette[i] = static_cast<uint8_t>(i % 64);
  uint64_t start = pc::machine.frame;
  FadeIn(0, 255);
  EXPECT_EQ(pc::machine.frame - start, 64u);
  EXPECT_EQ(std::memcmp(pc::machine.dac, StoredPalette, 768), 0);
  start = pc::machine.frame;
  FadeOut(0, 255);
  EXPECT_EQ(pc::machine.frame - start, 64u);
  for (int i = 0; i < 768; i++) EXPECT_EQ(pc::machine.dac[i], 0);

  // An empty range waits one retrace and writes nothing.
  pc::machine.dac[3] = 9;
  start = pc::machine.frame;
  FadeIn(5, 4);
  EXPECT_EQ(pc::machine.frame - start, 1u);
  EXPECT_EQ(pc::machine.dac[3], 9);

  // A range whose stored colours are black takes one pass.
  for (int i = 0; i < 768; i++) StoredPalette[i] = 0;
  start = pc::machine.frame;
  FadeIn(0, 255);
  EXPECT_EQ(pc::machine.frame - start, 1u);
}

TEST(Palette, HighlightRowLightsTheRowUnderThePointer) {
  struct Case {
    uint16_t y;
    uint8_t noHighlight;
    int yellow;  // the entry shown yellow, or 0
  } cases[] = {{96, 0, 129}, {111, 0, 129}, {112, 0, 130}, {383, 0, 146}, {384, 0, 0}, {200, 1, 0}};
  for (const Case& c : cases) {
    FreshScreen();
    HighlightRow(c.noHighlight, c.y);
    for (int e = 129; e <= 146; e++) {
      uint8_t blue = e == c.yellow ? 0 : 63;
      EXPECT_EQ(pc::machine.dac[3 * e], 63) << c.y;
      EXPECT_EQ(pc::machine.dac[3 * e + 2], blue) << "y " << c.y << " entry " << e;
    }
    EXPECT_EQ(pc::machine.dac[3 * 128], 0);  // nothing outside 129 to 146
    EXPECT_EQ(pc::machine.dac[3 * 147], 0);
  }
}

namespace {

// Everything a DrawText call can change: video memory, the window, the
// surface's bank records, the font, and the window moves in their order.
struct DrawOutcome {
  std::vector<uint8_t> vram;
  uint16_t windowPosition;
  uint16_t currentBank, lastPutWindow;
  uint8_t font;
  std::string windowMoves;
};

DrawOutcome DrawAndRecord(void (*draw)(uint16_t, uint16_t, uint16_t, const CountedString&, uint8_t), uint16_t col,
                          uint16_t row, uint16_t colour, const CountedString& text, uint8_t shadow) {
  pc::traceFile = std::tmpfile();
  draw(col, row, colour, text, shadow);
  std::string moves(static_cast<size_t>(std::ftell(pc::traceFile)), '\0');
  std::rewind(pc::traceFile);
  moves.resize(std::fread(moves.data(), 1, moves.size(), pc::traceFile));
  std::fclose(pc::traceFile);
  pc::traceFile = nullptr;
  DrawOutcome out{std::vector<uint8_t>(pc::machine.vram, pc::machine.vram + pc::kVideoMemoryBytes),
                  pc::machine.windowPosition,
                  Video.currentBank,
                  Video.lastPutWindow,
                  currentFont,
                  moves};
  return out;
}

}  // namespace

// DrawText writes whole glyphs straight into the window where it can; over
// random texts, fonts, colours (some above 255), shadows and positions (the
// screen's edges, the bank boundaries, coordinates that wrap at 16 bits),
// on cards with other granularities and window sizes, it must leave exactly
// what the pixel-by-pixel drawing leaves, window moves included.
TEST(DrawText, DirectWritesMatchThePixelByPixelDrawing) {
  std::mt19937 random(15);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const uint16_t kCols[] = {0, 1, 2, 40, 77, 78, 79, 80, 81, 8191, 8192, 65535};
  const uint16_t kRows[] = {0, 1, 5, 6, 7, 12, 13, 19, 25, 26, 28, 29, 30, 31, 4095, 4096, 65535};
  struct Card {
    uint16_t granularityKb, windowSizeKb;
  };
  const Card kCards[] = {{64, 64}, {64, 64}, {4, 64}, {16, 32}, {8, 48}};
  std::vector<uint8_t> background(pc::kVideoMemoryBytes);
  for (uint8_t& b : background) b = static_cast<uint8_t>(random());
  for (int trial = 0; trial < 800; trial++) {
    FreshMachine();
    const Card& card = kCards[pick(5)];
    pc::machine.granularityKb = card.granularityKb;
    pc::machine.windowSizeKb = card.windowSizeKb;
    SetupVideo();
    std::memcpy(pc::machine.vram, background.data(), background.size());
    SetWindow(static_cast<uint16_t>(pick(8) * Video.bankStep));
    Video.currentBank = static_cast<uint16_t>(pick(8));
    Video.lastPutWindow = static_cast<uint16_t>(pick(8) * Video.bankStep);
    uint16_t col = pick(3) == 0 ? kCols[pick(12)] : static_cast<uint16_t>(pick(82));
    uint16_t row = pick(3) == 0 ? kRows[pick(17)] : static_cast<uint16_t>(pick(31));
    uint16_t colour = pick(8) == 0 ? static_cast<uint16_t>(256 + pick(300)) : static_cast<uint16_t>(pick(256));
    uint8_t shadow = pick(2) == 0 ? 0 : static_cast<uint8_t>(1 + pick(255));
    CountedString text{};
    int length = pick(6) == 0 ? pick(4) : pick(120);
    for (int i = 0; i < length; i++) {
      int kind = pick(20);
      uint8_t c = kind == 0   ? static_cast<uint8_t>(1 + pick(7))
                  : kind == 1 ? 13
                  : kind == 2 ? static_cast<uint8_t>(pick(32))
                              : static_cast<uint8_t>(32 + pick(224));
      AppendChar(text, c);
    }
    uint8_t font = static_cast<uint8_t>(1 + pick(7));
    const pc::Machine before = pc::machine;
    const VideoSurface videoBefore = Video;

    currentFont = font;
    DrawOutcome plain = DrawAndRecord(DrawTextByPixels, col, row, colour, text, shadow);
    pc::machine = before;
    Video = videoBefore;
    currentFont = font;
    DrawOutcome direct = DrawAndRecord(DrawText, col, row, colour, text, shadow);

    SCOPED_TRACE(testing::Message() << "trial " << trial << ": col " << col << " row " << row << " colour " << colour
                                    << " shadow " << int(shadow) << " font " << int(font) << " length " << length
                                    << " card " << card.granularityKb << "/" << card.windowSizeKb);
    ASSERT_TRUE(plain.vram == direct.vram);
    ASSERT_EQ(plain.windowPosition, direct.windowPosition);
    ASSERT_EQ(plain.currentBank, direct.currentBank);
    ASSERT_EQ(plain.lastPutWindow, direct.lastPutWindow);
    ASSERT_EQ(plain.font, direct.font);
    ASSERT_EQ(plain.windowMoves, direct.windowMoves);
  }
  pc::machine = pc::Machine{};  // the standard card for the tests after this one
}
