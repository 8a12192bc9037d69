/*
 * Draws one page of a line-record file and the progress line under it. RenderPage seeks to the
 * page's first record, unscrambles each record and draws it on its own text row. The caller
 * chooses pageOffset and last so that their sum does not pass total.
 */
#include "program/reader/page.h"

#include "program/cache/screen_cache.h"
#include "program/content/article_index.h"
#include "program/content/file_io.h"
#include "program/content/line_record.h"
#include "program/graphics/text.h"
#include "program/input/pointer.h"
#include "pc/screen_text.h"

void RenderPage(uint8_t article, int16_t pageOffset, int16_t last, int16_t total, uint8_t fontCode, bool restoreStrip,
                const CountedString& fileName) {
  static FileVar file;
  FileOpenRead(file, fileName);
  // An article starting at record 100, opened at offset 18, is read from record 118.
  int16_t record = static_cast<int16_t>(ArticleIndex[article].firstLine + pageOffset);
  FileSeek(file, static_cast<uint32_t>(static_cast<int32_t>(record) * kLineWidth));
  const CountedString& title = ArticleIndex[article].title;
  ScreenTextPage(article == 0, title.chars, title.length, pageOffset, last, total);
  ErasePointer();
  // A string holding just a font code draws nothing but sets the font for the lines that follow,
  // until one of them changes it.
  CountedString code{};
  AppendChar(code, fontCode);
  DrawText(0, 0, 128, code, 1);
  // Here last is an index, not a count: 17 draws 18 lines.
  for (int k = 0; k <= last; k++) {
    CountedString line{};
    line.length = kLineWidth;
    FileRead(file, line.chars, kLineWidth);
    ScrambleString(line);
    const uint16_t row = static_cast<uint16_t>(kFirstLineRow + k);
    DrawText(0, row, RowColour(row), line, 0);
  }
  DrawPointer();
  if (restoreStrip) RestoreBottomStrip();
  ErasePointer();
  // The bar: 78 cells for the whole article, in 32-bit arithmetic so that
  // articles of any length fit; an article of one line shows a full bar.
  int32_t reached = static_cast<int32_t>(pageOffset) + last;
  // With offset 18, last 17 and total 70, the bar gets 35 * 78 / 70 = 39 cells.
  int32_t n = total > 0 ? reached * 78 / total : 78;
  if (pageOffset > 0) DrawText(0, kProgressRow, 128, MakeString("<"), 0);
  CountedString bar{};
  for (int i = 0; i < n; i++) AppendChar(bar, 0xDF);
  DrawText(1, kProgressRow, 80, bar, 0);
  if (reached < total) DrawText(79, kProgressRow, 128, MakeString(">"), 0);
  DrawPointer();
  FileClose(file);
}
