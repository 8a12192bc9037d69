// fontsheet: writes a PNG showing the 256 glyphs of each built-in font and a
// sample text set in it, white on dark blue, every pixel drawn 2 x 2.
//
//   fontsheet OUTPUT.png [FONT [SCALE]]   FONT 1..7 draws only that font
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/graphics/fonts/fonts.h"

namespace {

// main sets this before it sizes the image; Put relies on the same value afterwards.
int kScale = 2;                                    // screen pixels per font pixel
// Glyphs are 8 x 16, so this pitch leaves two blank pixels between neighbours both ways.
constexpr int kGridPitchX = 10, kGridPitchY = 18;  // glyph grid, cells apart
constexpr int kTextX = 16 * kGridPitchX + 24;
// Room for 66 characters of sample text: 184 + 528 = 712 font pixels. Put does not clip, so sample
// lines must stay within that length.
constexpr int kSheetWidth = kTextX + 66 * 8;
// A caption row, 16 grid rows and a gap: 16 + 288 + 16 = 320. The sample text starts level with
// the grid and may use up to 18 lines of 16 before it leaves the grid's height.
constexpr int kBlockHeight = 16 + 16 * kGridPitchY + 16;

// Sample text in code page 437.
const std::vector<std::string> kSample = {
    "The quick brown fox jumps over the lazy dog.",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG!",
    "Pack my box with five dozen liquor jugs? 0123456789",
    "Sphinx of black quartz, judge my vow: \"yes\" & (no) [20%]",
    "Gently typing, quiet hyphens; jazzy pique, wavy baggage.",
    "Caf\x82 se\xA4or gar\x87on \x8E\x99\x9A \x84\x94\x81 \xE1 \x9C"
    "5 \xAB"
    "a\xBB \xE3r\xFD \xF8"
    "C",
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xCD\xBB  "
    "\xDA\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xBF  \xD5\xCD\xCD\xD1\xCD\xCD\xB8  \xD6\xC4\xC4\xD2\xC4\xC4\xB7",
    "\xBA Main menu\xBA Go!\xBA  \xB3 One\xB3 Two\xB3  \xB3  \xB3  \xB3  \xBA  \xBA  \xBA",
    "\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCD\xB9  "
    "\xC3\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xB4  \xC6\xCD\xCD\xD8\xCD\xCD\xB5  \xC7\xC4\xC4\xD7\xC4\xC4\xB6",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xCD\xBC  "
    "\xC0\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xD9  \xD4\xCD\xCD\xCF\xCD\xCD\xBE  \xD3\xC4\xC4\xD0\xC4\xC4\xBD",
    "\xDB\xDB\xDF\xDF\xDC\xDC\xDD\xDE \xB0\xB0\xB1\xB1\xB2\xB2  Quillmar Issue 3 - Spring",
    "A wizard's job is to vex chumps quickly in fog.",
    "Jived fox nymph grabs quick waltz. Big July earthquakes",
    "confound zany experimental vow. Hmm, quaint glyph kerning!",
};

// width and height count output pixels, scale included, while the drawing methods take unscaled
// font pixels. rgb holds three bytes per pixel, row after row without padding.
struct Image {
  int width, height;
  std::vector<unsigned char> rgb;
  void Put(int x, int y, bool fg) {
    for (int dy = 0; dy < kScale; ++dy)
      for (int dx = 0; dx < kScale; ++dx) {
        // At scale 2, font pixel (3, 1) fills output columns 6 and 7 of rows 2 and 3.
        const size_t at = (size_t(y * kScale + dy) * size_t(width) + size_t(x * kScale + dx)) * 3;
        if (fg) {
          rgb[at] = rgb[at + 1] = rgb[at + 2] = 0xFF;
        }
      }
  }
  void Glyph(int font, unsigned char code, int x, int y) {
    for (int r = 0; r < 16; ++r) {
      // Fonts are numbered from 1, and each code has 16 bytes, one per row with the leftmost pixel
      // in the top bit. Code 65 starts at byte 1040.
      const unsigned char bits = FontData[font - 1][code * 16 + r];
      for (int c = 0; c < 8; ++c)
        if (bits & (0x80 >> c)) Put(x + c, y + r, true);
    }
  }
  void Text(int font, const std::string& s, int x, int y) {
    for (size_t i = 0; i < s.size(); ++i) Glyph(font, static_cast<unsigned char>(s[i]), x + int(i) * 8, y);
  }
};

bool WritePng(const Image& img, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a failure in any of the png calls below ends
  // in this branch, which releases the structs and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y)
    png_write_row(png, const_cast<unsigned char*>(&img.rgb[size_t(y) * size_t(img.width) * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: fontsheet OUTPUT.png [FONT [SCALE]]\n");
    return 2;
  }
  // 0 selects all fonts; atoi also gives 0 for an argument that is not a number.
  const int only = argc >= 3 ? std::atoi(argv[2]) : 0;
  if (argc == 4) kScale = std::max(1, std::min(8, std::atoi(argv[3])));
  if (only < 0 || only > kFontCount) {
    std::fprintf(stderr, "fontsheet: font must be 1..%d\n", kFontCount);
    return 2;
  }
  const int first = only ? only : 1, last = only ? only : kFontCount;
  // One font at scale 2 makes a sheet of 1424 x 640.
  Image img{kSheetWidth * kScale, (last - first + 1) * kBlockHeight * kScale, {}};
  img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
  // The background has to be painted first, since Put writes only white pixels.
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    img.rgb[i] = 0x00;
    img.rgb[i + 1] = 0x00;
    img.rgb[i + 2] = 0x80;
  }
  for (int font = first; font <= last; ++font) {
    const int top = (font - first) * kBlockHeight;
    // The caption is set in font 7 whichever font the block shows.
    img.Text(7, "Font " + std::to_string(font), 0, top);
    // The high hex digit of the code picks the row and the low one the column: 0x41 goes to x =
    // 10, y = top + 16 + 72.
    for (int code = 0; code < 256; ++code)
      img.Glyph(font, static_cast<unsigned char>(code), (code % 16) * kGridPitchX,
                top + 16 + (code / 16) * kGridPitchY);
    for (size_t line = 0; line < kSample.size(); ++line)
      img.Text(font, kSample[line], kTextX, top + 16 + int(line) * 16);
  }
  // Exit status 1 means the file could not be written; bad arguments give 2.
  if (!WritePng(img, argv[1])) {
    std::fprintf(stderr, "fontsheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
