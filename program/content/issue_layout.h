// The issue's layout: the main menu's title and lines, each section's name
// and articles, and the closing screen. An issue that has the layout file
// (quillmar.dt6) brings its own; without it the reader shows the built-in
// layout of issue 1 (its menu, the section table, its closing screen).
//
// quillmar.dt6 is a text file in the index's manner: lines end with CR LF; a
// text line is one length byte L, L bytes scrambled as one string
// (ScrambleString) and the line end; a number line is a decimal number and
// the line end. In this order:
//   text line "Title: " and the main menu's title (font codes 1 to 7 allowed)
//   number line: the articles in quillmar.dt0, 1 to 255
//   number line: the main menu's lines above Quit, 1 to 10
//   for each menu line, top to bottom:
//     text line "Line: " and its label
//     number line: the article it opens, or 0 for a section, which goes on:
//       text line "Name: " and the section menu's heading
//       number line: the section's items, 1 to 23
//       one number line per item: its article
//   number line: the closing screen's lines, 0 to 20
//   for each: text line "Text: " and the line (at most 80 bytes)
//   text line "End", and nothing after it.
// A label that is not the one expected, a number out of its range, a text
// too long for its place or anything after the end stops the reader with
// "Runtime error 201 at read quillmar.dt6."; a file cut short reads as bytes
// 26 and fails the same checks. A number line is one to three digits. So does
// an index (quillmar.dt0) that holds more or fewer whole entries than the
// article count. program/content/layout_file.h reads the file, for the
// reader and for qmpack.
#pragma once
#include <cstdint>
#include "program/content/article_index.h"
#include "program/content/counted_string.h"

constexpr uint16_t kLayoutRangeError = 201;
constexpr int kMaxMenuLines = 10;
constexpr int kMaxClosingLines = 20;
constexpr int kClosingLineBytes = 80;
// The title is drawn from column 25, a label from column 33: what fits on
// the 80-column grid.
constexpr int kMaxTitleCells = 55;
constexpr int kMaxLabelCells = 47;
// A section's heading is centred with its font code (CentreLine, 77 at most).
constexpr int kMaxSectionNameBytes = 76;

// One line of the main menu: it opens an article, or a section (1 to the
// layout's sectionCount) when article is 0.
struct MenuLineRecord {
  CountedString label{};
  uint8_t article = 0;
  uint8_t section = 0;
};

struct SectionRecord {
  CountedString name{};  // the section menu's heading
  uint8_t itemCount = 0;
  uint8_t items[kSectionItems] = {};
};

struct IssueLayout {
  bool fromFile = false;  // read from quillmar.dt6; else the built-in one
  CountedString title{};
  int16_t articleCount = 0;
  uint8_t lineCount = 0;
  MenuLineRecord lines[kMaxMenuLines] = {};
  uint8_t sectionCount = 0;
  SectionRecord sections[kMaxMenuLines] = {};
  uint8_t closingCount = 0;
  CountedString closing[kMaxClosingLines] = {};
};

// The layout the reader shows: the built-in one until LoadIssueLayout finds
// the issue's own.
extern IssueLayout Layout;

// Issue 1's layout: its title, its menu lines, the seven sections of the
// section table with the names given to the menu builder, its closing screen.
void UseBuiltInLayout(IssueLayout& layout);
// The cells a text takes on screen: its bytes less the font codes 1 to 7.
int VisibleCells(const CountedString& text);
// The article of item (1-based) of a section; 0 past the section's items.
uint8_t SectionArticle(int section, int item);
// Reads quillmar.dt6 from the current directory; when there is no such file
// the built-in layout stays. Any other failure to open it is the run-time
// error of the open (5 for a folder in its place).
void LoadIssueLayout();
// The layout's run-time error: "Runtime error 201 at read quillmar.dt6.".
[[noreturn]] void LayoutRangeError();
