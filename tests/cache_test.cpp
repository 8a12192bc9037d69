/*
 * Runs the extended-memory calls, the picture loader and the screen cache against the simulated
 * machine in pc::machine, whose video memory, DAC and free memory the tests set and read directly.
 * The picture tests write a scrambled file whose pixels follow a formula, load it, and compare
 * video memory with the same formula. StartGraphics brings the parts up in the order they depend
 * on: machine, extended memory, video, then the cache. Settings changed in pc::machine are shared
 * by the tests in the process.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "program/cache/screen_cache.h"
#include "program/cache/xms.h"
#include "program/graphics/palette.h"
#include "program/graphics/picture.h"
#include "program/graphics/text.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "pc/video_bios.h"
#include "test_support.h"

using testing_support::EndCodeOf;
using testing_support::FreshMachine;
using testing_support::ScratchDir;
using testing_support::WriteFile;

TEST(Xms, WithoutADriverNothingHappens) {
  FreshMachine();
  pc::machine.xms = false;
  XmsInitialise();
  EXPECT_FALSE(XmsPresent());
  EXPECT_EQ(XmsAllocate(64), 0);
  EXPECT_EQ(XmsLastError, 0);
  XmsFree(1);
  XmsCopyToBlock(RealAddress(0xA000, 0), 1, 2);
  EXPECT_EQ(XmsLastError, 0);
  // Put back by hand, so that later tests find a driver again.
  pc::machine.xms = true;
}

TEST(Xms, AFailedAllocationLeavesItsErrorUntilTheNextService) {
  FreshMachine();
  // Room for one block of 64 KB; the 36 KB left refuse a second one but still hold the 32 KB
  // block, whose success clears the error.
  pc::machine.xmsFreeKb = 100;
  XmsInitialise();
  EXPECT_NE(XmsAllocate(64), 0);
  EXPECT_EQ(XmsAllocate(64), 0);
  EXPECT_EQ(XmsLastError, kXmsOutOfMemory);
  uint16_t h = XmsAllocate(32);
  EXPECT_NE(h, 0);
  EXPECT_EQ(XmsLastError, 0);
  pc::machine.xmsFreeKb = 16384;
}

TEST(Xms, CopiesMoveExactlyWhatWasAsked) {
  FreshMachine();
  XmsInitialise();
  SetupVideo();
  uint16_t h = XmsAllocate(64);
  uint8_t* window = VideoWindow();
  // Neighbouring bytes differ by 7, so a copy shifted by a few bytes would show.
  for (int i = 0; i < 65536; i++) window[i] = static_cast<uint8_t>(i * 7);
  XmsCopyToBlock(RealAddress(0xA000, 0), h, 65536);
  std::memset(window, 0xEE, 65536);
  XmsCopyToBlock(RealAddress(0xA000, 0), h, 0xFFFE);  // the block's last two bytes stay
  // The block now holds 0xEE and the window 0, so 0xEE at n - 1 and 0 at n show that exactly n
  // bytes came back.
  for (int n : {2, 100, 65534}) {
    std::memset(window, 0, 65536);
    XmsCopyFromBlock(h, RealAddress(0xA000, 0), n);
    EXPECT_EQ(XmsLastError, 0);
    EXPECT_EQ(window[n - 1], 0xEE) << n;
    EXPECT_EQ(window[n], 0) << n;
  }
  XmsCopyFromBlock(h, RealAddress(0xA000, 0), 65536);
  // The short copy left this byte of the first pattern in the block: 65534 * 7 ends in 0xF2, not
  // 0xEE.
  EXPECT_EQ(window[65534], static_cast<uint8_t>(65534 * 7));

  // The driver refuses odd lengths, moves past a block or the window, and
  // unknown handles, and touches nothing.
  struct Case {
    uint16_t handle;
    uint32_t address;
    int32_t length;
    uint8_t error;
  } refused[] = {{h, RealAddress(0xA000, 0), 3, kXmsInvalidLength},
                 {h, RealAddress(0xA000, 2), 65536, kXmsInvalidSourceOffset},
                 {h, RealAddress(0x1234, 0), 16, kXmsInvalidSourceOffset},
                 {99, RealAddress(0xA000, 0), 16, kXmsInvalidDestHandle}};
  // Each case breaks one rule: an odd length, a start at offset 2 that runs two bytes past the
  // window, a segment outside the window, and a handle that was not given out.
  for (const Case& c : refused) {
    XmsCopyToBlock(c.address, c.handle, c.length);
    EXPECT_EQ(XmsLastError, c.error);
  }
  // An even length, but more than the 65536 bytes of the block.
  XmsCopyFromBlock(h, RealAddress(0xA000, 0), 70000);
  EXPECT_EQ(XmsLastError, kXmsInvalidLength);
}

namespace {

// A picture file of a given plain palette and screen, scrambled as stored.
std::vector<unsigned char> PictureFile(size_t size) {
  // Builds the full file first: 768 palette bytes, then the pixels, scrambled in one run with a
  // single counter. Only then is it cut or lengthened, so a longer file ends in plain 0x42 bytes
  // that are no part of the picture.
  std::vector<unsigned char> bytes(kPictureFileBytes);
  for (int i = 0; i < 768; i++) bytes[i] = static_cast<unsigned char>(i % 64);
  for (uint32_t i = 0; i < kPictureScreenBytes; i++)
    bytes[768 + i] = static_cast<unsigned char>(1 + (i * 31 + i / 640) % 127);
  uint32_t counter = kPictureScrambleStart;
  ScramblePictureBytes(counter, bytes.data(), bytes.size());
  bytes.resize(size, 0x42);
  return bytes;
}

// Must stay the same formula as in PictureFile. Values run from 1 to 127, so 0 and anything with
// the top bit set cannot be a picture pixel; pixel 0 gives 1, and pixel 640, the first of row 1,
// gives 30.
uint8_t PlainPixel(uint32_t i) { return static_cast<uint8_t>(1 + (i * 31 + i / 640) % 127); }

void StartGraphics() {
  FreshMachine();
  XmsInitialise();
  SetupVideo();
  AllocateScreenCache();
}

}  // namespace

TEST(Picture, LoadsIntoVideoMemoryWithTheDacBlack) {
  for (size_t size : {static_cast<size_t>(kPictureFileBytes), static_cast<size_t>(kPictureFileBytes + 1000)}) {
    ScratchDir dir;
    StartGraphics();
    WriteFile("quillmar.dt1", PictureFile(size));
    // A colour left in the DAC, so that the check for black below proves the load cleared it.
    pc::machine.dac[30] = 17;
    EXPECT_EQ(EndCodeOf([] { LoadPicture(0, CacheBank, CacheBottomStrip); }), -1);
    for (uint32_t i = 0; i < kPictureScreenBytes; i++) ASSERT_EQ(pc::machine.vram[i], PlainPixel(i)) << i;
    for (int i = 0; i < 768; i++) ASSERT_EQ(pc::machine.dac[i], 0);
    for (int i = 0; i < 768; i++) {
      // The loader sets bytes 384 to 764 to 63, which is colours 128 to 254 in full white; colour
      // 255, from byte 765, keeps the file's values.
      uint8_t want = (i >= 384 && i <= 764) ? 63 : i % 64;
      ASSERT_EQ(StoredPalette[i], want) << i;
    }
    EXPECT_EQ(pc::machine.windowPosition, Video.lastPutWindow);
  }
  ScratchDir dir;
  StartGraphics();
  WriteFile("quillmar.dt1", PictureFile(kPictureFileBytes));
  // With 1 instead of 0 as the first argument, the palette goes to the DAC at once.
  LoadPicture(1, CacheBank, CacheBottomStrip);
  EXPECT_EQ(std::memcmp(pc::machine.dac, StoredPalette, 768), 0);
}

TEST(Picture, ShortOrMissingFilesStopTheProgram) {
  struct Case {
    long size;
    // Size -1 writes no file and expects code 2; a file with the palette alone, or one byte short,
    // expects 100.
    int code;
  } cases[] = {{-1, 2}, {768, 100}, {kPictureFileBytes - 1, 100}};
  for (const Case& c : cases) {
    ScratchDir dir;
    StartGraphics();
    if (c.size >= 0) WriteFile("quillmar.dt1", PictureFile(static_cast<size_t>(c.size)));
    EXPECT_EQ(EndCodeOf([] { LoadPicture(0, CacheBank, CacheBottomStrip); }), c.code) << c.size;
  }
}

TEST(ScreenCache, TooLittleExtendedMemoryIsFatalAndGivesTheBlocksBack) {
  // The cache needs 288 KB: 287 is the nearest amount that fails, and 288 itself is tried after
  // the loop.
  for (uint32_t kb : {287u, 200u, 0u}) {
    FreshMachine();
    pc::machine.xmsFreeKb = kb;
    XmsInitialise();
    SetupVideo();
    EXPECT_EQ(EndCodeOf(AllocateScreenCache), 2) << kb;
    // Everything obtained was freed again: the whole amount can be had.
    if (kb > 0) {
      EXPECT_NE(XmsAllocate(static_cast<uint16_t>(kb)), 0);
    }
  }
  FreshMachine();
  pc::machine.xmsFreeKb = 288;
  XmsInitialise();
  SetupVideo();
  EXPECT_EQ(EndCodeOf(AllocateScreenCache), -1);
  pc::machine.xmsFreeKb = 16384;
}

TEST(ScreenCache, RestoresLeaveExactlyThePictureAfterDrawingEverywhere) {
  ScratchDir dir;
  StartGraphics();
  WriteFile("quillmar.dt1", PictureFile(kPictureFileBytes));
  LoadPicture(0, CacheBank, CacheBottomStrip);
  PreparePointerBitmap();
  Pointer.x = 640;
  Pointer.y = 480;
  SeedPointerSaveUnder();
  InitMouse();
  ConfinePointer(0, 96, 2560, 384);
  // The pointer is off the screen while the drawing below changes what lies under it, and on again
  // for the restores.
  ErasePointer();
  // Text over every cell of the screen.
  for (uint16_t row = 0; row < 30; row++) {
    CountedString line{};
    for (int i = 0; i < 80; i++) AppendChar(line, 0xDB);
    DrawText(0, row, 129, line, 1);
  }
  // Picture pixels have the top bit clear, so a pixel the text left as it was now differs too.
  for (uint32_t i = 0; i < kPictureScreenBytes; i++) pc::machine.vram[i] ^= 0x80;  // and every pixel
  // The part of the screen past bank 3: 640 * 480 - 4 * 65536 = 45056 bytes.
  uint8_t bank4[45056];
  std::memcpy(bank4, pc::machine.vram + 4 * 65536, sizeof bank4);
  DrawPointer();
  RestoreScreen();
  RestoreBottomStrip();
  ErasePointer();
  // Everything up to the end of bank 3 (row 409 up to x = 383) is the picture.
  for (uint32_t i = 0; i < 4 * 65536; i++) ASSERT_EQ(pc::machine.vram[i], PlainPixel(i)) << i % 640 << "," << i / 640;
  // Bank 4 is not cached.
  EXPECT_EQ(std::memcmp(bank4, pc::machine.vram + 4 * 65536, sizeof bank4), 0);
  EXPECT_EQ(pc::machine.windowPosition, Video.lastPutWindow);

  // The strip alone gives back the progress line's rows, from pixel row 387
  // to the end of bank 3, and leaves the glyph rows of text row 23 alone.
  for (uint32_t i = 370 * 640; i < 4 * 65536; i++) pc::machine.vram[i] = 0;
  DrawPointer();
  RestoreBottomStrip();
  ErasePointer();
  for (uint32_t i = 370 * 640; i < 4 * 65536; i++)
    ASSERT_EQ(pc::machine.vram[i], i < 387 * 640 ? 0 : PlainPixel(i)) << i % 640 << "," << i / 640;
}
