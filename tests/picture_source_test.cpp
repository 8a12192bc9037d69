// The background picture as committed: its size, and dark enough under the
// text that white letters stay readable.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rgb_png.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Picture ReadPicture() {
  testpng::RgbImage image = testpng::ReadRgb(std::string(QM_SOURCE_DIR) + "/issue/picture.png");
  return Picture{static_cast<int>(image.width), static_cast<int>(image.height), std::move(image.rgb)};
}

double Linear(double srgb8) {
  double s = srgb8 / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// Relative luminance of the mean colour of an 8x16 cell.
double CellLuminance(const Picture& p, int column, int row) {
  double sum[3] = {0, 0, 0};
  for (int y = row * 16; y < row * 16 + 16; y++)
    for (int x = column * 8; x < column * 8 + 8; x++)
      for (int k = 0; k < 3; k++) sum[k] += p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + k];
  return 0.2126 * Linear(sum[0] / 128) + 0.7152 * Linear(sum[1] / 128) + 0.0722 * Linear(sum[2] / 128);
}

TEST(PictureSource, Is640By480) {
  Picture p = ReadPicture();
  ASSERT_FALSE(p.rgb.empty()) << "issue/picture.png missing or unreadable";
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
}

// White text on text rows 6 to 24 needs a contrast of 7:1 against each
// cell's mean colour: luminance 0.10 at most.
TEST(PictureSource, TextCellsAreDarkEnoughForWhiteText) {
  Picture p = ReadPicture();
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  for (int row = 6; row <= 24; row++)
    for (int column = 0; column < 80; column++) {
      double l = CellLuminance(p, column, row);
      EXPECT_GE(1.05 / (l + 0.05), 7.0) << "text row " << row << " column " << column << " L=" << l;
    }
}

// Not simply black: the title above the text is bright.
TEST(PictureSource, TitleAboveTheTextIsBright) {
  Picture p = ReadPicture();
  ASSERT_EQ(p.width, 640);
  double brightest = 0;
  for (int row = 0; row < 6; row++)
    for (int column = 0; column < 80; column++) brightest = std::max(brightest, CellLuminance(p, column, row));
  EXPECT_GT(brightest, 0.3);
}

}  // namespace
