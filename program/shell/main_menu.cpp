#include "program/shell/main_menu.h"

#include "program/cache/screen_cache.h"
#include "program/content/article_index.h"
#include "program/content/issue_files.h"
#include "program/graphics/palette.h"
#include "program/graphics/text.h"
#include "program/input/pointer.h"
#include "program/reader/pager.h"
#include "program/reader/section_menu.h"
#include "program/sound/music.h"

namespace {

// Quit's row: a left click there ends the main menu.
constexpr uint16_t kQuitRow = 20;

struct MenuLine {
  uint16_t row;
  uint16_t col;
  const char* text;
};

// "\x03Quillmar Issue #\x02" "1" "\x03 - Main Menu": the title in font 3, the
// number in font 2; the rule is 29 double lines in font 6.
// clang-format off
const MenuLine kMenuLines[] = {
    {6, 25, "\x03Quillmar Issue #\x02"
            "1\x03 - Main Menu"},
    {7, 25, "\x06\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"},
    {9, 33, "\x04Introduction"},
    {10, 33, "About us!"},
    {11, 33, "Interviews"},
    {12, 33, "Coding"},
    {13, 33, "Graphics"},
    {14, 33, "Histories"},
    {15, 33, "Poems"},
    {16, 33, "Miscellaneous"},
    {17, 33, "Remember"},
    {18, 33, "Final Notes"},
    {kQuitRow, 36, "\x05Quit\x01"},
};
// clang-format on

// A line of the main menu that acts on a left click: on its text row
// (pixel rows RowTop(row) to RowTop(row + 1) - 1), an article opened
// directly, or a section of the section table and the name its menu gets.
struct MenuAction {
  uint16_t row;
  uint8_t article;  // an article opened directly, or 0 for a section
  uint8_t section;
  const char* name;
};

// The pointer's area on the main menu, in the driver's units (a quarter
// pixel across, a pixel down): from text column 25 to column 54, from text
// row 9 to row 21.
constexpr uint16_t kMenuAreaLeft = 25 * kCellWidth * kDriverUnitsPerPixel;   // 800
constexpr uint16_t kMenuAreaRight = 54 * kCellWidth * kDriverUnitsPerPixel;  // 1728
constexpr uint16_t kMenuAreaTop = RowTop(9);                                 // 144
constexpr uint16_t kMenuAreaBottom = RowTop(21);                             // 336

const MenuAction kActions[] = {
    {9, 6, 0, nullptr},      {10, 50, 0, nullptr},    {11, 0, 1, "Interviews"}, {12, 0, 2, "Coding"},
    {13, 0, 3, "Graphics"},  {14, 0, 4, "Histories"}, {15, 0, 5, "Poems"},      {16, 0, 6, "Miscellaneous"},
    {17, 0, 7, "Remember!"}, {18, 51, 0, nullptr},
};
bool OnRow(uint16_t y, uint16_t row) { return y >= RowTop(row) && y <= RowTop(row + 1) - 1; }

}  // namespace

void DrawMainMenu() {
  RestoreScreen();
  RestoreBottomStrip();
  ConfinePointer(kMenuAreaLeft, kMenuAreaTop, kMenuAreaRight, kMenuAreaBottom);
  ErasePointer();
  for (const MenuLine& line : kMenuLines) DrawText(line.col, line.row, RowColour(line.row), MakeString(line.text), 1);
  DrawPointer();
}

void RunMainMenu() {
  DrawMainMenu();
  FadeIn(0, 255);
  bool running = true;
  while (running) {
    FlushInput();
    do {
      LastInput = PollInput();
      HandleMusicKeys();
      HighlightRow(0, Pointer.y);
    } while (LastInput != kLeftButton && LastInput != kRightButton);
    if (LastInput == kRightButton) running = false;
    if (LastInput == kLeftButton) {
      HighlightRow(1, Pointer.y);
      if (OnRow(Pointer.y, kQuitRow)) running = false;
      for (const MenuAction& action : kActions) {
        if (!OnRow(Pointer.y, action.row) || LastInput != kLeftButton) continue;
        if (action.article != 0) {
          RestoreScreen();
          RestoreBottomStrip();
          RunPager(action.article, kArticleFont, 0, 0, MakeString(kLinesFileName), false);
        } else {
          uint8_t items = SectionItemCount(action.section);
          BuildSectionMenu(action.section, items, MakeString(action.name));
          do {
            RestoreScreen();
            RestoreBottomStrip();
            RunPager(0, kSectionMenuFont, action.section, items, MakeString(kMenuFileName), true);
          } while (ArticleOpened);
        }
        DrawMainMenu();
      }
    }
  }
  FadeOut(0, 255);
}
