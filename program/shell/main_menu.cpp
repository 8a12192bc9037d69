#include "program/shell/main_menu.h"

#include "program/cache/screen_cache.h"
#include "program/graphics/palette.h"
#include "program/graphics/text.h"
#include "program/input/pointer.h"
#include "program/reader/pager.h"
#include "program/reader/section_menu.h"
#include "program/sound/music.h"

namespace {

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
    {20, 36, "\x05Quit\x01"},
};
// clang-format on

struct MenuAction {
  uint16_t yFirst;
  uint16_t yLast;
  uint8_t article;  // an article opened directly, or 0 for a section
  uint8_t section;
  uint8_t items;
  const char* name;
};

// The pointer's area on the main menu, in the driver's units (a quarter
// pixel across, a pixel down): from text column 25 to column 54, from text
// row 9 to row 21.
constexpr uint16_t kMenuAreaLeft = 25 * kCellWidth * kDriverUnitsPerPixel;   // 800
constexpr uint16_t kMenuAreaRight = 54 * kCellWidth * kDriverUnitsPerPixel;  // 1728
constexpr uint16_t kMenuAreaTop = RowTop(9);                                 // 144
constexpr uint16_t kMenuAreaBottom = RowTop(21);                             // 336

// clang-format off
const MenuAction kActions[] = {
    {144, 159, 6, 0, 0, nullptr},         {160, 175, 50, 0, 0, nullptr},
    {176, 191, 0, 1, 4, "Interviews"},    {192, 207, 0, 2, 23, "Coding"},
    {208, 223, 0, 3, 7, "Graphics"},      {224, 239, 0, 4, 7, "Histories"},
    {240, 255, 0, 5, 4, "Poems"},         {256, 271, 0, 6, 14, "Miscellaneous"},
    {272, 287, 0, 7, 4, "Remember!"},     {288, 303, 51, 0, 0, nullptr},
};
// clang-format on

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
    } while (LastInput != 1 && LastInput != 2);
    if (LastInput == 2) running = false;
    if (LastInput == 1) {
      HighlightRow(1, Pointer.y);
      if (Pointer.y >= 320 && Pointer.y <= 335) running = false;
      for (const MenuAction& action : kActions) {
        if (Pointer.y < action.yFirst || Pointer.y > action.yLast || LastInput != 1) continue;
        if (action.article != 0) {
          RestoreScreen();
          RestoreBottomStrip();
          RunPager(action.article, 7, 0, 0, MakeString("quillmar.dt2"), false);
        } else {
          BuildSectionMenu(action.section, action.items, MakeString(action.name));
          do {
            RestoreScreen();
            RestoreBottomStrip();
            RunPager(0, 4, action.section, action.items, MakeString(kMenuFileName), true);
          } while (ArticleOpened);
        }
        DrawMainMenu();
      }
    }
  }
  FadeOut(0, 255);
}
