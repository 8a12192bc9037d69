// The record of the text on the graphics screen (pc/screen_text.h),
// shared by every backend: what is drawn where and in which font, the view
// the reader shows (section, title, page n of m), and the texts made from it
// for the clipboard, the text mirror and the window's title.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

constexpr int kTextRecordRows = 30;
constexpr int kTextRecordColumns = 80;

// One run of text: consecutive cells of one row drawn in one font.
struct TextRun {
  int row = 0;
  int column = 0;
  int font = 0;
  std::string text;  // code page 437
};
std::vector<TextRun> TextRuns();

// A row's text as UTF-8 (code page 437 to Unicode, box drawing as box
// drawing), cells never drawn as blanks, trailing blanks removed.
std::string TextRowUtf8(int row);

struct View {
  enum Kind : uint8_t {
    kNone,    // text mode, or nothing drawn yet
    kScreen,  // a screen drawn without a page (the main menu)
    kPage,    // a page of an article or a generated menu
  } kind = kNone;
  bool menu = false;
  std::string section;  // UTF-8: the menu's name, for an article the menu it was opened from
  std::string title;    // UTF-8: the article's title
  int page = 0, pages = 0;
};
const View& CurrentView();
// Changes whenever the record's text or view changes.
uint32_t TextRecordGeneration();

// "Coding - page 2 of 2", "Coding - Fixed Point for the Terrified - page 3
// of 38"; for a screen without a page its top line; empty in text mode.
std::string ViewHeading();
// "Quillmar - Coding - page 2 of 2", "Quillmar - Fixed Point for the
// Terrified - page 3 of 38"; a screen without a page: its top line; text
// mode: "Quillmar".
std::string ViewWindowTitle();
// The lines on screen as UTF-8, one a line: a page's lines (rows 6 to 23),
// or every row of a screen without a page; blank rows before the first and
// after the last line left out.
std::string TextOnScreen();
// The rows TextOnScreen reads: 6 and 23 on a page, else 0 and the last.
void TextOnScreenRows(int& first, int& last);
// The text row (6 to 23) that the palette highlights, -1 when none.
int HighlightedRow();

// The platform's side: a mode set forgets everything; a bulk write of
// video memory forgets the text whose cells it touches.
void TextRecordClear();
void TextRecordVideoWritten(uint32_t vramOffset, uint32_t length);

// The text mirror: from now on (null: no more), each page or screen is
// handed to out once the program has settled on it (a heading line, its
// lines, an empty line), and a menu's highlighted line when it changes
// ("> " and the line). A screen is settled when it has stayed two frames
// with no key's pointer action under way: the pages that End passes
// through, or a quick run of turns, are not written.
using MirrorOutput = void (*)(const std::string& text);
void SetTextMirror(MirrorOutput out);
// The program reads the buttons: what it drew is on screen.
void TextRecordSettled();
// The mirror has yet to write the screen or the highlight shown now: the
// frames must go on for it to settle.
bool TextMirrorUnsettled();

}  // namespace pc
