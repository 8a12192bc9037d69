#include <gtest/gtest.h>

#include <cstring>

#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "pc/mouse_driver.h"
#include "test_support.h"

using testing_support::FreshMachine;

namespace {

uint8_t Screen(uint32_t x, uint32_t y) { return pc::machine.vram[y * 640 + x]; }

// A screen with the pointer set up as the start-up leaves it.
void FreshPointer() {
  FreshMachine();
  SetupVideo();
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) pc::machine.vram[i] = static_cast<uint8_t>(1 + i % 97);
  PreparePointerBitmap();
  Pointer.x = Video.width;
  Pointer.y = Video.height;
  SeedPointerSaveUnder();
  MouseReset();
  InitMouse();
  ConfinePointer(0, 96, 2560, 384);
}

}  // namespace

TEST(Pointer, DrawsTheHalfScaleArrow) {
  FreshPointer();
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) pc::machine.vram[i] = 50;
  MovePointer(100, 200);
  const char* table[9] = {"00.......", "0110.....", "011110...", ".011111..", ".0111100.",
                          "..01111..", "..010X11.", "...000X10", "......00."};
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++) {
      char c = table[i][j];
      uint8_t want = c == '.' ? 50 : c == '0' ? 0 : c == '1' ? 128 : 203;
      EXPECT_EQ(Screen(100 + j, 200 + i), want) << i << "," << j;
    }
}

TEST(Pointer, ConfineAndMovePlaceTheDriverAndThePointer) {
  struct Case {
    uint16_t x1, y1, x2, y2;
    uint16_t driverX, driverY, px, py;
  } cases[] = {{0, 96, 2560, 383, 1280, 239, 320, 239},
               {0, 96, 2560, 384, 1280, 240, 320, 240},
               {800, 144, 1728, 336, 1264, 240, 316, 240},
               {0, 144, 2560, 207, 1280, 175, 320, 175}};
  for (const Case& c : cases) {
    FreshPointer();
    ConfinePointer(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(pc::mouse.x, c.driverX);
    EXPECT_EQ(pc::mouse.y, c.driverY);
    EXPECT_EQ(Pointer.x, c.px);
    EXPECT_EQ(Pointer.y, c.py);
    EXPECT_EQ(pc::mouse.minX, c.x1);
    EXPECT_EQ(pc::mouse.maxY, c.y2);
  }
  FreshPointer();
  MovePointer(635, 200);
  EXPECT_EQ(pc::mouse.x, 2540);
  EXPECT_EQ(Pointer.x, 635);
}

TEST(Pointer, TheHandlerRedrawsOnlyWhenThePixelChanges) {
  FreshPointer();
  uint8_t before[pc::kScreenBytes];
  pc::MouseMoveTo(1280, 240);
  std::memcpy(before, pc::machine.vram, sizeof before);
  pc::MouseMoveTo(1283, 240);  // the same pixel
  EXPECT_EQ(Pointer.x, 320);
  EXPECT_EQ(std::memcmp(before, pc::machine.vram, sizeof before), 0);
  pc::MouseMoveTo(1300, 250);
  EXPECT_EQ(Pointer.x, 325);
  EXPECT_EQ(Pointer.y, 250);
  EXPECT_EQ(Screen(325, 250), 0);                           // the new tip
  EXPECT_EQ(Screen(320, 240), 1 + (240 * 640 + 320) % 97);  // the old place shows the picture again
}

TEST(Pointer, HideAndShowLeaveTheScreenAsItWas) {
  FreshPointer();
  uint8_t original[pc::kScreenBytes];
  ErasePointer();
  std::memcpy(original, pc::machine.vram, sizeof original);
  for (int n = 0; n < 5; n++) {
    DrawPointer();
    pc::MouseMoveTo(100 + 37 * n, 100 + 11 * n);  // moves while shown are drawn by the handler
    ErasePointer();
    pc::MouseMoveTo(900, 300);  // moves while hidden draw nothing
    EXPECT_EQ(std::memcmp(original, pc::machine.vram, sizeof original), 0) << n;
  }
}

TEST(Pointer, OffTheRightEdgeNothingWraps) {
  FreshPointer();
  ErasePointer();
  uint8_t original[pc::kScreenBytes];
  std::memcpy(original, pc::machine.vram, sizeof original);
  Pointer.x = 640;
  Pointer.y = 200;
  DrawPointer();
  EXPECT_EQ(std::memcmp(original, pc::machine.vram, sizeof original), 0);
  ErasePointer();
  Pointer.x = 636;
  DrawPointer();
  EXPECT_EQ(Screen(636, 200), 0);
  for (int i = 0; i < 9; i++) EXPECT_EQ(Screen(0, 201 + i), original[(201 + i) * 640]);
}

TEST(Input, PollPrefersAKeyAndFlushWaitsForTheButtons) {
  FreshPointer();
  pc::MouseSetButtonState(1);
  EXPECT_EQ(PollInput(), 1);
  pc::KeyPush('x');
  EXPECT_EQ(PollInput(), 'x');  // the button state of that poll is lost
  EXPECT_EQ(PollInput(), 1);
  pc::MouseSetButtonState(0);
  pc::KeyPush(1);  // Ctrl-A reads like the left button, Ctrl-B like the right
  pc::KeyPush(2);
  EXPECT_EQ(PollInput(), 1);
  EXPECT_EQ(PollInput(), 2);
  pc::KeyPushExtended(0x48);  // an arrow: 0, then its scan code
  EXPECT_EQ(PollInput(), 0);
  EXPECT_EQ(PollInput(), 0x48);
  EXPECT_EQ(PollInput(), 0);

  pc::KeyPush('a');
  pc::KeyPush('b');
  pc::KeyPush('c');
  FlushInput();
  EXPECT_FALSE(pc::KeyAvailable());
}

TEST(Input, AFullKeyBufferDropsTheKeysThatDoNotFit) {
  // The BIOS's buffer holds 64 bytes: the 65th key is dropped, and an
  // extended key (two bytes) goes in whole or not at all.
  FreshPointer();
  for (int i = 0; i < 65; i++) pc::KeyPush(static_cast<uint8_t>('A' + i % 26));
  for (int i = 0; i < 64; i++) {
    ASSERT_TRUE(pc::KeyAvailable()) << "key " << i + 1;
    EXPECT_EQ(pc::KeyPop(), 'A' + i % 26);
  }
  EXPECT_FALSE(pc::KeyAvailable());

  for (int i = 0; i < 63; i++) pc::KeyPush('x');
  pc::KeyPushExtended(0x48);  // one byte of room: dropped whole
  pc::KeyPush('y');           // the 64th byte
  pc::KeyPush('z');           // no room
  for (int i = 0; i < 63; i++) EXPECT_EQ(pc::KeyPop(), 'x');
  EXPECT_EQ(pc::KeyPop(), 'y');
  EXPECT_FALSE(pc::KeyAvailable());

  // The ring wraps: emptied from the middle, it holds 64 again.
  for (int i = 0; i < 10; i++) pc::KeyPush('w');
  for (int i = 0; i < 10; i++) pc::KeyPop();
  for (int i = 0; i < 65; i++) pc::KeyPush(static_cast<uint8_t>(i));
  for (int i = 0; i < 64; i++) EXPECT_EQ(pc::KeyPop(), i);
  EXPECT_FALSE(pc::KeyAvailable());
}
