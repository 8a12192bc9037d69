#include "program/reader/pager.h"

#include "program/cache/screen_cache.h"
#include "program/content/article_index.h"
#include "program/content/issue_layout.h"
#include "program/content/issue_files.h"
#include "program/graphics/palette.h"
#include "program/graphics/text.h"
#include "program/reader/page.h"
#include "program/reader/reload.h"
#include "program/reader/section_menu.h"
#include "pc/mouse_driver.h"
#include "program/sound/music.h"

int16_t MenuPage = 0;
bool ArticleOpened = false;

void ResetReaderState() {
  MenuPage = 0;
  ArticleOpened = false;
  ResetReloadState();
}

void SetPointerArea(bool isMenu, uint8_t itemCount) {
  const uint16_t linesBottom = RowTop(kLastLineRow + 1) - 1;  // 383
  if (!isMenu || MenuPage != 1) {
    ConfinePointer(0, RowTop(kFirstLineRow), kDriverScreenRight, linesBottom);
  } else if (itemCount <= 15) {
    ConfinePointer(0, RowTop(kFirstItemRow), kDriverScreenRight, RowTop(kFirstItemRow + itemCount) - 1);
  } else {
    ConfinePointer(0, RowTop(kFirstItemRow), kDriverScreenRight, linesBottom);
  }
}

namespace {

// The click that opened this view may still be held: wait until every
// button is up before the first poll, leaving keys in the buffer.
void WaitForButtonsUp() {
  while (MouseButtons() != 0) {}
}

// After a reload: the view drawn again where it was, its page kept (or the
// last one, when the text got shorter). A section menu is written anew from
// the new layout. Answers false when the view is gone (its article or its
// section is no longer in the issue): the pager then leaves.
bool RedrawAfterReload(uint8_t article, uint8_t fontCode, uint8_t section, uint8_t& itemCount,
                       const CountedString& fileName, bool isMenu, int16_t& pageOffset, int16_t& total, int16_t& last,
                       bool& lastPageReached) {
  if (isMenu) {
    if (section < 1 || section > Layout.sectionCount) return false;
    const SectionRecord& s = Layout.sections[section - 1];
    int16_t page = MenuPage;
    itemCount = s.itemCount;
    BuildSectionMenu(section, itemCount, s.name);
    MenuPage = page;
  } else if (article > Layout.articleCount) {
    return false;
  }
  total = static_cast<int16_t>(ArticleIndex[article].endLine - ArticleIndex[article].firstLine);
  last = total > kPageLines - 1 ? kPageLines - 1 : total;
  if (pageOffset + (kPageLines - 1) >= total) {
    pageOffset = total > kPageLines - 1 ? static_cast<int16_t>(total - (kPageLines - 1)) : 0;
    lastPageReached = true;
  } else {
    lastPageReached = false;
  }
  if (isMenu && pageOffset == 0) MenuPage = 1;
  RestoreScreen();
  RenderPage(article, pageOffset, last, total, fontCode, true, fileName);
  SetPointerArea(isMenu, itemCount);
  return true;
}

}  // namespace

void RunPager(uint8_t article, uint8_t fontCode, uint8_t section, uint8_t itemCount, const CountedString& fileName,
              bool isMenu) {
  ArticleOpened = false;
  bool lastPageReached = false;
  int16_t pageOffset = 0;
  int16_t total = static_cast<int16_t>(ArticleIndex[article].endLine - ArticleIndex[article].firstLine);
  int16_t last = total > kPageLines - 1 ? kPageLines - 1 : total;
  lastPageReached = last == total;
  if (isMenu) MenuPage = 1;
  SetPointerArea(isMenu, itemCount);
  RenderPage(article, 0, last, total, fontCode, false, fileName);
  WaitForButtonsUp();
  uint16_t generation = IssueGeneration;
  do {
    LastInput = PollInput();
    HandleMusicKeys();
    ReloadIssueIfReplaced();
    if (generation != IssueGeneration) {
      generation = IssueGeneration;
      if (!RedrawAfterReload(article, fontCode, section, itemCount, fileName, isMenu, pageOffset, total, last,
                             lastPageReached)) {
        LastInput = kRightButton;
        continue;
      }
    }
    if (isMenu) HighlightRow(0, Pointer.y);
    if (Pointer.x > kTurnForwardX && !lastPageReached) {
      pageOffset = static_cast<int16_t>(pageOffset + kPageLines);
      if (pageOffset + kPageLines > total) {
        pageOffset = static_cast<int16_t>(total - (kPageLines - 1));
        lastPageReached = true;
      }
      // The strip goes back on every turn: the progress line of the page
      // before may be longer, or drawn in another font.
      RestoreScreen();
      RenderPage(article, pageOffset, last, total, fontCode, true, fileName);
      if (isMenu) MenuPage = static_cast<int16_t>(MenuPage + 1);
      uint16_t notedX = Pointer.x;
      SetPointerArea(isMenu, itemCount);
      if (notedX > kTurnForwardX) MovePointer(kTurnForwardX, Pointer.y);
    }
    if (Pointer.x < kTurnBackX && pageOffset > 0) {
      // Back by one page, to 0 only when that would go below the start.
      pageOffset = static_cast<int16_t>(pageOffset - kPageLines);
      if (pageOffset < 0) pageOffset = 0;
      RestoreScreen();
      RenderPage(article, pageOffset, last, total, fontCode, true, fileName);
      lastPageReached = false;
      if (isMenu) MenuPage = static_cast<int16_t>(MenuPage - 1);
      uint16_t notedX = Pointer.x;
      SetPointerArea(isMenu, itemCount);
      if (pageOffset == 0 && isMenu) MenuPage = 1;
      if (notedX < kTurnBackX) MovePointer(kTurnBackX, Pointer.y);
    }
    if (isMenu) {
      for (int r = kFirstLineRow; r <= kLastLineRow; r++) {
        if (r == Pointer.y / kCellHeight && LastInput == kLeftButton) {
          HighlightRow(1, Pointer.y);
          // Row r shows the menu's line pageOffset + r - 6, and item k is
          // on line k + 2: on the first page row 9 is item 1, on the Coding
          // menu's second page (offset 9) row r is item r + 1, and a
          // section of 15 to 22 items gets its second page's items right.
          int item = pageOffset + r - (kFirstLineRow + 2);
          if (item >= 1 && item <= itemCount) {
            RestoreScreen();
            RestoreBottomStrip();
            RunPager(SectionArticle(section, item), kArticleFont, 0, 0, MakeString(kLinesFileName), false);
            ArticleOpened = true;
          }
        }
      }
    }
  } while (LastInput != kRightButton);
}
