#include "program/shell/main_menu.h"

#include "program/cache/screen_cache.h"
#include "program/content/issue_files.h"
#include "program/content/issue_layout.h"
#include "program/graphics/palette.h"
#include "program/graphics/text.h"
#include "program/input/pointer.h"
#include "program/reader/pager.h"
#include "program/reader/reload.h"
#include "program/reader/section_menu.h"
#include "program/sound/music.h"

namespace {

// Where the main menu's texts go, in text cells: the title and under it a
// rule as wide as its visible text, the lines from row 9 (the first in font
// 4, which the others keep unless they change it), a free row, then Quit.
constexpr uint16_t kTitleRow = 6;
constexpr uint16_t kRuleRow = 7;
constexpr uint16_t kTitleColumn = 25;
constexpr uint16_t kFirstMenuRow = 9;
constexpr uint16_t kLabelColumn = 33;
constexpr uint16_t kQuitColumn = 36;
constexpr uint16_t kLastColumn = 80;

uint16_t QuitRow() { return static_cast<uint16_t>(kFirstMenuRow + Layout.lineCount + 1); }

bool OnRow(uint16_t y, uint16_t row) { return y >= RowTop(row) && y <= RowTop(static_cast<uint16_t>(row + 1)) - 1; }

uint16_t DriverX(uint16_t column) { return static_cast<uint16_t>(column * kCellWidth * kDriverUnitsPerPixel); }

// The pointer's area on the main menu, in the driver's units (a quarter
// pixel across, a pixel down): from the title's column to the end of the
// title or of the longest line, whichever is further, and from the first
// line's row to the row under Quit. For issue 1: columns 25 to 54, rows 9
// to 21 (800, 144, 1728, 336).
void ConfineToMenu() {
  int right = kTitleColumn + VisibleCells(Layout.title);
  for (int i = 0; i < Layout.lineCount; i++) {
    int end = kLabelColumn + VisibleCells(Layout.lines[i].label);
    if (end > right) right = end;
  }
  if (right > kLastColumn) right = kLastColumn;
  ConfinePointer(DriverX(kTitleColumn), RowTop(kFirstMenuRow), DriverX(static_cast<uint16_t>(right)),
                 RowTop(static_cast<uint16_t>(QuitRow() + 1)));
}

void DrawMenuText(uint16_t col, uint16_t row, const CountedString& text) {
  DrawText(col, row, RowColour(row), text, 1);
}

}  // namespace

void DrawMainMenu() {
  RestoreScreen();
  RestoreBottomStrip();
  ConfineToMenu();
  ErasePointer();
  DrawMenuText(kTitleColumn, kTitleRow, Layout.title);
  CountedString rule = MakeString("\x06");
  for (int i = VisibleCells(Layout.title); i > 0; i--) AppendChar(rule, 0xCD);
  DrawMenuText(kTitleColumn, kRuleRow, rule);
  for (int i = 0; i < Layout.lineCount; i++) {
    CountedString label{};
    if (i == 0) AppendChar(label, 4);
    AppendString(label, Layout.lines[i].label);
    DrawMenuText(kLabelColumn, static_cast<uint16_t>(kFirstMenuRow + i), label);
  }
  DrawMenuText(kQuitColumn, QuitRow(), MakeString("\x05Quit\x01"));
  DrawPointer();
}

void RunMainMenu() {
  DrawMainMenu();
  FadeIn(0, 255);
  bool running = true;
  uint16_t generation = IssueGeneration;
  while (running) {
    FlushInput();
    do {
      LastInput = PollInput();
      HandleMusicKeys();
      ReloadIssueIfReplaced();
      if (generation != IssueGeneration) {
        generation = IssueGeneration;
        DrawMainMenu();
      }
      HighlightRow(0, Pointer.y);
    } while (LastInput != kLeftButton && LastInput != kRightButton);
    if (LastInput == kRightButton) running = false;
    if (LastInput == kLeftButton) {
      HighlightRow(1, Pointer.y);
      if (OnRow(Pointer.y, QuitRow())) running = false;
      for (int i = 0; i < Layout.lineCount; i++) {
        const MenuLineRecord& line = Layout.lines[i];
        uint16_t row = static_cast<uint16_t>(kFirstMenuRow + i);
        if (!OnRow(Pointer.y, row) || LastInput != kLeftButton) continue;
        if (line.article != 0) {
          RestoreScreen();
          RestoreBottomStrip();
          RunPager(line.article, kArticleFont, 0, 0, MakeString(kLinesFileName), false);
        } else {
          // The menu is written again when the issue was reloaded while one
          // of its articles was open; a section that is gone is left.
          uint8_t number = line.section;
          uint16_t built = IssueGeneration;
          BuildSectionMenu(number, Layout.sections[number - 1].itemCount, Layout.sections[number - 1].name);
          do {
            if (built != IssueGeneration) {
              built = IssueGeneration;
              if (number > Layout.sectionCount) break;
              BuildSectionMenu(number, Layout.sections[number - 1].itemCount, Layout.sections[number - 1].name);
            }
            RestoreScreen();
            RestoreBottomStrip();
            RunPager(0, kSectionMenuFont, number, Layout.sections[number - 1].itemCount, MakeString(kMenuFileName),
                     true);
          } while (ArticleOpened);
        }
        DrawMainMenu();
      }
    }
  }
  FadeOut(0, 255);
}
