// The 80 x 25 colour text screen of video mode 3, as the PC keeps it: cells
// of a code page 437 character and an attribute, a cursor, the BIOS
// teletype's way of writing (wrap at the right edge, scroll at the bottom),
// and its picture in an 8 x 16 font, 640 x 400 (8-pixel cells) or 720 x 400
// (9-pixel cells, the VGA's line-drawing characters C0h-DFh widened by their
// eighth column). No display library here: every backend draws the same
// picture.
#pragma once
#include <cstddef>
#include <cstdint>

namespace textscreen {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellHeight = 16;
constexpr int kFontBytes = 256 * kCellHeight;

struct Cell {
  uint8_t character = ' ';
  // The attribute byte: foreground colour in bits 0-3, background in bits
  // 4-6, blink in bit 7.
  uint8_t colour = 7;
};

struct Screen {
  Cell cells[kRows][kColumns];
  int row = 0, column = 0;  // the cursor, where the next character goes
  uint8_t colour = 7;       // the attribute of what is written next
};

// What writing a byte asks of the backend beside the cells.
enum class Effect { kNone, kBell };

// Blanks every cell in the current attribute; the cursor goes home.
void Clear(Screen& screen);
// The foreground colour (0 to 15, bit 7 blink); the background is kept.
void SetForeground(Screen& screen, uint8_t colour);
// One byte, as the console writes it: 7 the bell (no cell changes), 8 one
// column back (nothing erased), 9 blanks to the next multiple of 8, 10 one
// row down, 13 to column 0; any other byte shows its glyph at the cursor,
// which moves on, to the next row after column 79. Going down from the last
// row scrolls the screen up one row, the new row blank in the current
// attribute.
Effect Put(Screen& screen, uint8_t byte);
void Write(Screen& screen, const uint8_t* text, size_t length);

// The 16 text colours as 0xRRGGBB (the VGA's defaults: brown, not dark
// yellow, for colour 6).
extern const uint32_t kColours[16];

// How to draw the picture. `palette` holds the 16 colours in the caller's
// pixel format (see ArgbPalette); the cursor is an underline on the cell's
// scan lines 13 and 14 in its foreground colour, the VGA's default shape.
struct RenderOptions {
  int cellWidth = 8;        // 8 (640 x 400) or 9 (720 x 400)
  bool cursorShown = true;  // the cursor's blink phase
  bool blinkShown = true;   // the blink attribute's phase: false hides blinking glyphs
};
int PictureWidth(const RenderOptions& options);
constexpr int kPictureHeight = kRows * kCellHeight;

// The 16 colours as 32-bit 0xAARRGGBB, alpha 255.
void ArgbPalette(uint32_t palette[16]);
// Draws the whole screen: `pixels` has PictureWidth x 400 values, `pitch`
// values from one row to the next. `font` is 256 glyphs of 16 bytes, byte j
// pixel row j, bit 7 the leftmost pixel.
void Render(const Screen& screen, const uint8_t* font, const uint32_t palette[16], const RenderOptions& options,
            uint32_t* pixels, int pitch);

// The VGA's blink timing in displayed frames (60 a second): the cursor
// changes every 8 frames, blinking characters every 16.
inline bool CursorPhase(uint64_t frame) { return (frame / 8) % 2 == 0; }
inline bool BlinkPhase(uint64_t frame) { return (frame / 16) % 2 == 0; }

}  // namespace textscreen
