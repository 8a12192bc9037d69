// The picture file, and how well white text reads over the picture.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "program/graphics/picture_file.h"
#include "tools/qmpack/data_files.h"

namespace qmpack {

// Palette and indices are joined before scrambling, so that one counter runs through the whole
// file, as CheckPicture expects when it undoes it.
Bytes PictureFile(const Bytes& palette, const Bytes& indices) {
  Bytes file = palette;
  file.insert(file.end(), indices.begin(), indices.end());
  uint32_t counter = kPictureScrambleStart;
  ScramblePictureBytes(counter, file.data(), file.size());
  return file;
}

namespace {

// The WCAG relative luminance of an sRGB colour with components from 0 to 255: 0 for black, 1 for
// white.
double Luminance(const double rgb[3]) {
  double l[3];
  for (int c = 0; c < 3; c++) {
    double v = rgb[c] / 255.0;
    l[c] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

}  // namespace

double LowestTextContrast(const Bytes& picture) {
  // Higher than any ratio can be: black gives 1.05 / 0.05 = 21, white gives 1.
  double lowest = 1e9;
  for (int row = 6; row <= 24; row++)
    for (int col = 0; col < 80; col++) {
      double sum[3] = {0, 0, 0};
      for (int y = 16 * row; y < 16 * row + 16; y++)
        for (int x = 8 * col; x < 8 * col + 8; x++) {
          uint8_t colour = picture[kPicturePaletteBytes + static_cast<size_t>(y) * 640 + x];
          // Entries 128 to 254 always show white.
          for (int c = 0; c < 3; c++) {
            uint8_t v = (colour >= 128 && colour <= 254) ? 63 : (picture[3 * colour + c] & 63);
            // Widens six bits to eight by repeating the top two: 63 becomes 255, 32 becomes 130.
            sum[c] += (v << 2) | (v >> 4);
          }
        }
      // A cell is 8 by 16 pixels, so 128 colours are averaged.
      for (double& s : sum) s /= 128.0;
      double ratio = 1.05 / (Luminance(sum) + 0.05);
      lowest = std::min(lowest, ratio);
    }
  return lowest;
}

std::string ContrastFigure(double contrast) {
  std::ostringstream text;
  // The remark goes by the unrounded value: 6.999 prints as 7.00:1 and still gets it.
  text << std::fixed << std::setprecision(2) << contrast << ":1" << (contrast < 7 ? "  (below 7:1)" : "");
  return text.str();
}

}  // namespace qmpack
