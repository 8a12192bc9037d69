// The text on screen: a service of this PC beside the video BIOS. The
// program tells it what text it draws in graphics mode and which page of a
// line-record file it shows; the platform keeps the record (row, column,
// font, code page 437 characters) for those who cannot read pixels: copy to
// the clipboard, a text mirror, the window's title.
//
// What the program relies on:
// - Neither call changes a pixel, a palette entry or anything the program
//   reads back; both take no time.
// - The record forgets text by itself where the screen loses it: a mode set,
//   or video memory rewritten in bulk (an extended-memory move into the
//   video window) over the text's cells.
#pragma once
#include <cstdint>

// Text drawn from text cell (col, row) on, in font 1 to 7 at its start, as
// DrawText draws it: codes 1 to 7 change the font, 13 starts the next row at
// col, codes below 32 take no cell.
void ScreenTextDrawn(uint16_t col, uint16_t row, uint8_t font, const uint8_t* chars, uint8_t length);

// A page of a line-record file is about to be drawn: a generated menu or an
// article with its title, the page's first line offset and index of its last
// line on the page, and the index of the article's last line.
void ScreenTextPage(bool menu, const uint8_t* title, uint8_t titleLength, int16_t pageOffset, int16_t last,
                    int16_t total);
