/*
 * Turns a stream of console bytes into a grid of cells and the grid into pixels. Put acts on the
 * control bytes and hands the rest to PutGlyph, which wraps through NewLine, so the cursor is back
 * inside the grid whenever Put returns. The state is all in the caller's Screen. Render only reads
 * it, taking the blink phases from its options, so one screen can be drawn repeatedly.
 */
#include "backends/common/text_screen.h"

#include <cstring>

namespace textscreen {

const uint32_t kColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

void BlankRow(Screen& screen, int row) {
  for (Cell& cell : screen.cells[row]) cell = Cell{' ', screen.colour};
}

void NewLine(Screen& screen) {
  // The row is one past the end here at most, so a scroll by one row is enough; memmove because
  // the two ranges overlap.
  if (++screen.row < kRows) return;
  std::memmove(&screen.cells[0], &screen.cells[1], sizeof(screen.cells[0]) * (kRows - 1));
  BlankRow(screen, kRows - 1);
  screen.row = kRows - 1;
}

void PutGlyph(Screen& screen, uint8_t byte) {
  screen.cells[screen.row][screen.column] = Cell{byte, screen.colour};
  if (++screen.column == kColumns) {
    screen.column = 0;
    NewLine(screen);
  }
}

}  // namespace

void Clear(Screen& screen) {
  for (int r = 0; r < kRows; r++) BlankRow(screen, r);
  screen.row = screen.column = 0;
}

void SetForeground(Screen& screen, uint8_t colour) {
  // 70h keeps the old background, 8Fh takes the new foreground and blink: 17h with 8Eh becomes
  // 9Eh.
  screen.colour = static_cast<uint8_t>((screen.colour & 0x70) | (colour & 0x8F));
}

Effect Put(Screen& screen, uint8_t byte) {
  switch (byte) {
    case 7: return Effect::kBell;
    case 8:
      if (screen.column > 0) screen.column--;
      break;
    case 9:
      // Writes at least one blank, so a tab at column 8 goes on to 16. From column 79 the blank
      // wraps to column 0, itself a multiple of 8, which ends the loop.
      do PutGlyph(screen, ' ');
      while (screen.column % 8 != 0);
      break;
    case 10: NewLine(screen); break;
    case 13: screen.column = 0; break;
    default: PutGlyph(screen, byte);
  }
  return Effect::kNone;
}

void Write(Screen& screen, const uint8_t* text, size_t length) {
  // The bell effect is dropped here; a caller that wants it has to call Put itself.
  for (size_t i = 0; i < length; i++) Put(screen, text[i]);
}

int PictureWidth(const RenderOptions& options) { return kColumns * options.cellWidth; }

void ArgbPalette(uint32_t palette[16]) {
  for (int i = 0; i < 16; i++) palette[i] = 0xFF000000u | kColours[i];
}

void Render(const Screen& screen, const uint8_t* font, const uint32_t palette[16], const RenderOptions& options,
            uint32_t* pixels, int pitch) {
  const int width = options.cellWidth;
  for (int r = 0; r < kRows; r++) {
    for (int c = 0; c < kColumns; c++) {
      const Cell& cell = screen.cells[r][c];
      uint32_t fore = palette[cell.colour & 15];
      uint32_t back = palette[(cell.colour >> 4) & 7];
      // Only the glyph's bits are hidden: the background is still painted, and the cursor still
      // shows.
      bool hidden = (cell.colour & 0x80) && !options.blinkShown;
      // The VGA repeats the eighth column into the ninth for the line-drawing
      // characters only, so that their lines join.
      bool widen = width == 9 && cell.character >= 0xC0 && cell.character <= 0xDF;
      bool cursorHere = options.cursorShown && r == screen.row && c == screen.column;
      const uint8_t* glyph = font + kCellHeight * cell.character;
      // The pitch counts pixels, not bytes: with 9-pixel cells, row 1, column 2 starts at 16 *
      // pitch + 18.
      uint32_t* out = pixels + static_cast<ptrdiff_t>(r * kCellHeight) * pitch + c * width;
      for (int j = 0; j < kCellHeight; j++, out += pitch) {
        bool cursorLine = cursorHere && j >= kCursorFirstLine && j <= kCursorLastLine;
        unsigned bits = cursorLine ? 0xFFu : hidden ? 0u : glyph[j];
        for (int i = 0; i < 8; i++) out[i] = (bits & (0x80u >> i)) ? fore : back;
        if (width == 9) out[8] = cursorLine || (widen && (bits & 1)) ? fore : back;
      }
    }
  }
}

}  // namespace textscreen
