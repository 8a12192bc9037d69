// The text screen of mode 3 as the console writes it and as its picture
// shows it: the cells, the cursor, scrolling, and the pixels of a line, a
// clear, the colours and the code page 437 glyphs in the PC text font.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/graphics/fonts/fonts.h"
#include "backends/common/text_screen.h"

namespace {

using textscreen::Screen;

const uint8_t* PcFont() { return FontData[6]; }

void WriteText(Screen& screen, const std::string& text) {
  textscreen::Write(screen, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

struct Picture {
  int width;
  std::vector<uint32_t> pixels;
  uint32_t palette[16];
  explicit Picture(const Screen& screen, textscreen::RenderOptions options = {}) {
    width = textscreen::PictureWidth(options);
    pixels.assign(static_cast<size_t>(width) * textscreen::kPictureHeight, 0x12345678u);
    textscreen::ArgbPalette(palette);
    textscreen::Render(screen, PcFont(), palette, options, pixels.data(), width);
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The cell's pixels as glyph rows: bit 7 the leftmost, set where the pixel
  // is `fore`; any pixel neither `fore` nor `back` fails.
  std::vector<uint8_t> CellBits(int row, int column, uint32_t fore, uint32_t back, int cellWidth = 8) const {
    std::vector<uint8_t> bits;
    for (int j = 0; j < 16; j++) {
      uint8_t b = 0;
      for (int i = 0; i < 8; i++) {
        uint32_t p = At(column * cellWidth + i, row * 16 + j);
        EXPECT_TRUE(p == fore || p == back) << "cell " << row << "," << column << " pixel " << i << "," << j;
        if (p == fore) b = static_cast<uint8_t>(b | (0x80 >> i));
      }
      bits.push_back(b);
    }
    return bits;
  }
};

std::vector<uint8_t> Glyph(uint8_t c) { return std::vector<uint8_t>(PcFont() + 16 * c, PcFont() + 16 * c + 16); }

TEST(TextScreen, TeletypeWritingWrapsAndScrolls) {
  Screen screen;
  textscreen::Clear(screen);
  WriteText(screen, "ab\tc\bd\r\nline 2\r\n");
  EXPECT_EQ(screen.cells[0][0].character, 'a');
  EXPECT_EQ(screen.cells[0][7].character, ' ');  // the tab blanks to column 8
  EXPECT_EQ(screen.cells[0][8].character, 'd');  // the backspace went back over c
  EXPECT_EQ(screen.cells[1][5].character, '2');
  EXPECT_EQ(screen.row, 2);
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(textscreen::Put(screen, 7), textscreen::Effect::kBell);
  EXPECT_EQ(screen.column, 0);  // the bell leaves the cells and the cursor alone
  // A full row wraps; a line end on the last row scrolls everything up one row.
  WriteText(screen, std::string(80, 'x') + "y");
  EXPECT_EQ(screen.row, 3);
  EXPECT_EQ(screen.column, 1);
  for (int i = 0; i < 22; i++) WriteText(screen, "\r\n");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.cells[0][0].character, 'l');  // "line 2" is now the top row
  textscreen::SetForeground(screen, 14);
  WriteText(screen, "\n");
  EXPECT_EQ(screen.cells[24][0].colour, 14);  // the new row is blank in the current colour
  EXPECT_EQ(screen.cells[0][0].character, 'x');
}

// A console line, the colours and the cursor as pixels: each cell shows its
// glyph from the PC text font in its foreground on its background, the
// cursor an underline in the cell after the text.
TEST(TextScreen, LineColoursAndCursorAsPixels) {
  Screen screen;
  textscreen::Clear(screen);
  WriteText(screen, " Select Sound Card: \r\n");
  for (uint8_t colour = 0; colour < 16; colour++) {
    textscreen::SetForeground(screen, colour);
    WriteText(screen, "\xDB");  // the full block shows the colour itself
  }
  screen.cells[3][0] = textscreen::Cell{'Q', 0x1E};  // yellow on blue
  Picture picture(screen);
  ASSERT_EQ(picture.width, 640);
  const uint32_t black = 0xFF000000u, grey = 0xFFAAAAAAu;
  std::string line = " Select Sound Card: ";
  for (size_t c = 0; c < line.size(); c++)
    EXPECT_EQ(picture.CellBits(0, static_cast<int>(c), grey, black), Glyph(static_cast<uint8_t>(line[c]))) << c;
  for (int colour = 0; colour < 16; colour++)
    EXPECT_EQ(picture.At(colour * 8 + 3, 16 + 8), 0xFF000000u | textscreen::kColours[colour]) << colour;
  EXPECT_EQ(picture.At(6 * 8, 16 + 8), 0xFFAA5500u);  // colour 6 is brown
  EXPECT_EQ(picture.CellBits(3, 0, 0xFFFFFF55u, 0xFF0000AAu), Glyph('Q'));
  // The cursor: row 1, column 16, scan lines 13 and 14, in the cell's own
  // foreground (the clear's grey), not the colour last set.
  std::vector<uint8_t> cursor = picture.CellBits(1, 16, grey, black);
  for (int j = 0; j < 16; j++) EXPECT_EQ(cursor[j], j == 13 || j == 14 ? 0xFF : 0x00) << j;
  textscreen::RenderOptions off;
  off.cursorShown = false;
  Picture blinkedOff(screen, off);
  EXPECT_EQ(blinkedOff.CellBits(1, 16, grey, black), std::vector<uint8_t>(16, 0));
}

// A clear blanks every cell in the current colours and sends the cursor home.
TEST(TextScreen, ClearAsPixels) {
  Screen screen;
  WriteText(screen, "XMS not supported!\r\n");
  textscreen::SetForeground(screen, 0);
  textscreen::Clear(screen);
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(screen.column, 0);
  textscreen::RenderOptions options;
  options.cursorShown = false;
  Picture picture(screen, options);
  for (uint32_t p : picture.pixels) ASSERT_EQ(p, 0xFF000000u);
  // The cursor at the top left takes the cell's foreground, black: still
  // nothing to see.
  Picture withCursor(screen);
  for (uint32_t p : withCursor.pixels) ASSERT_EQ(p, 0xFF000000u);
}

// Code page 437 beyond ASCII: accented letters and box drawing as the font's
// glyphs; in 9-pixel cells the line-drawing characters C0h-DFh repeat their
// eighth column so that lines join, the others get a blank ninth column.
TEST(TextScreen, CodePageGlyphsInEightAndNinePixelCells) {
  Screen screen;
  textscreen::Clear(screen);
  const std::string text = "\xC9\xCD\xBB \x82\x85\x81\x87\x94\xA4 \xC8\xCD\xBC";  // ╔═╗ éàüçöñ ╚═╝
  WriteText(screen, text);
  const uint32_t black = 0xFF000000u, grey = 0xFFAAAAAAu;
  Picture eight(screen);
  for (size_t c = 0; c < text.size(); c++)
    EXPECT_EQ(eight.CellBits(0, static_cast<int>(c), grey, black), Glyph(static_cast<uint8_t>(text[c]))) << c;
  EXPECT_NE(Glyph(0x82), Glyph('e'));  // é is not a plain e
  textscreen::RenderOptions nine;
  nine.cellWidth = 9;
  Picture wide(screen, nine);
  ASSERT_EQ(wide.width, 720);
  for (size_t c = 0; c < text.size(); c++) {
    uint8_t ch = static_cast<uint8_t>(text[c]);
    EXPECT_EQ(wide.CellBits(0, static_cast<int>(c), grey, black, 9), Glyph(ch)) << c;
    bool widened = ch >= 0xC0 && ch <= 0xDF;
    for (int j = 0; j < 16; j++) {
      bool lit = wide.At(static_cast<int>(c) * 9 + 8, j) == grey;
      EXPECT_EQ(lit, widened && (Glyph(ch)[j] & 1)) << c << " line " << j;
    }
  }
  // The double line of ═ runs through the whole 9-pixel cell.
  int lit = 0;
  for (int i = 0; i < 9; i++) lit += wide.At(9 + i, 5) == grey || wide.At(9 + i, 7) == grey;
  EXPECT_EQ(lit, 9);
}

}  // namespace
