// The record of the text on screen: what the program's drawing puts in it,
// what the screen cache's restores take out, and the page numbers of the view.
#include <gtest/gtest.h>

#include <cstring>

#include "backends/common/pc.h"
#include "backends/common/text_record.h"
#include "pc/screen_text.h"

namespace {

void Draw(int col, int row, const char* text, uint8_t font = 7) {
  ScreenTextDrawn(static_cast<uint16_t>(col), static_cast<uint16_t>(row), font, reinterpret_cast<const uint8_t*>(text),
                  static_cast<uint8_t>(std::strlen(text)));
}

void Page(int16_t offset, int16_t last, int16_t total, bool menu = false) {
  ScreenTextPage(menu, reinterpret_cast<const uint8_t*>("An Article  "), 12, offset, last, total);
}

class TextRecord : public ::testing::Test {
 protected:
  void SetUp() override { pc::ResetDevices(); }
};

}  // namespace

TEST_F(TextRecord, DrawnTextInRunsOfOneFont) {
  // Font codes take no cell, code 13 goes on at the start column one row
  // down, other codes below 32 take no cell either.
  Draw(25, 6,
       "\x03Quillmar Issue #\x02"
       "1\x03 - Main\x0dMenu\x08!");
  std::vector<pc::TextRun> runs = pc::TextRuns();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].column, 25);
  EXPECT_EQ(runs[0].font, 3);
  EXPECT_EQ(runs[0].text, "Quillmar Issue #");
  EXPECT_EQ(runs[1].font, 2);
  EXPECT_EQ(runs[1].text, "1");
  EXPECT_EQ(runs[2].text, " - Main");
  EXPECT_EQ(runs[3].row, 7);
  EXPECT_EQ(runs[3].column, 25);
  EXPECT_EQ(runs[3].text, "Menu!");
  // Box drawing as box drawing; past column 79 nothing is kept.
  Draw(75, 8, "\xC9\xCD\xCD\xBB     X");
  EXPECT_EQ(pc::TextRowUtf8(8), std::string(75, ' ') + "\u2554\u2550\u2550\u2557");
}

TEST_F(TextRecord, TheRestoresForgetWhatTheyCover) {
  Page(0, 17, 40);
  for (int row = 6; row <= 23; row++) Draw(0, row, "Line of text");
  Draw(1, 24, "\xDF\xDF\xDF");
  // The bottom strip, written back two pixel rows above where it came from
  // (pixels 208,385 on): row 23's descenders, not row 23, and row 24.
  pc::TextRecordVideoWritten(3 * 65536 + 0xC350, 65536 - 0xC350);
  EXPECT_EQ(pc::TextRowUtf8(23), "Line of text");
  EXPECT_EQ(pc::TextRowUtf8(24), "");
  Draw(1, 24, "\xDF\xDF\xDF");
  // The four banks of RestoreScreen: rows 0 to 23, not the progress line.
  for (uint32_t bank = 0; bank < 4; bank++) pc::TextRecordVideoWritten(bank * 65536, bank < 3 ? 65536 : 0xC850);
  for (int row = 6; row <= 23; row++) EXPECT_EQ(pc::TextRowUtf8(row), "") << row;
  EXPECT_EQ(pc::TextRowUtf8(24), " \u2580\u2580\u2580");
  // Text drawn on the restored screen without a page is a screen of its own.
  Draw(25, 6, "Main Menu");
  EXPECT_EQ(pc::CurrentView().kind, pc::View::kScreen);
  EXPECT_EQ(pc::ViewWindowTitle(), "Main Menu");
}

TEST_F(TextRecord, PageNOfM) {
  // (offset, last, total) -> page n of m: the page that holds the page's
  // last line, in pages of 18 lines.
  struct Case {
    int16_t offset, last, total;
    int page, pages;
  } cases[] = {
      {0, 17, 40, 1, 3}, {18, 17, 40, 2, 3}, {23, 17, 40, 3, 3},  // 41 lines
      {0, 17, 99, 1, 6}, {82, 17, 99, 6, 6}, {64, 17, 99, 5, 6}, {10, 17, 99, 2, 6},
      {0, 5, 5, 1, 1},   {0, 0, 0, 1, 1},    {9, 17, 26, 2, 2},  // a short one, an empty one, Coding
  };
  for (const Case& c : cases) {
    Page(c.offset, c.last, c.total);
    EXPECT_EQ(pc::CurrentView().page, c.page) << c.offset << " " << c.total;
    EXPECT_EQ(pc::CurrentView().pages, c.pages) << c.offset << " " << c.total;
  }
  EXPECT_EQ(pc::ViewWindowTitle(), "Quillmar - An Article - page 2 of 2");
  // A menu's first page names the section by its header; its later pages
  // and the articles opened from it keep the name.
  Page(0, 17, 26, true);
  Draw(0, 6, "\x03                                    Coding                                     ");
  EXPECT_EQ(pc::ViewHeading(), "Coding - page 1 of 2");
  Page(9, 17, 26, true);
  EXPECT_EQ(pc::ViewWindowTitle(), "Quillmar - Coding - page 2 of 2");
  Page(36, 17, 99);
  EXPECT_EQ(pc::ViewHeading(), "Coding - An Article - page 3 of 6");
}
