/*
 * Writes a section's menu as a file of scrambled 80-byte records and describes it in
 * ArticleIndex[0], so that the pager can show it like an article. The file must be built before
 * RunPager opens it as article 0.
 */
#include "program/reader/section_menu.h"

#include "program/content/article_index.h"
#include "program/content/file_io.h"
#include "program/content/issue_layout.h"
#include "program/content/line_record.h"
#include "program/reader/pager.h"

const char kMenuFileName[] = "~menu~.tmp";

namespace {

// Every record is exactly 80 bytes: a longer line (a centred name of more
// than 79 characters) is cut at the record's end.
void WriteLine(FileVar& file, CountedString& line) {
  PadToWidth(line, kLineWidth);
  ScrambleString(line);
  FileWrite(file, line.chars, kLineWidth);
}

}  // namespace

void BuildSectionMenu(int16_t section, int16_t itemCount, const CountedString& sectionName) {
  static FileVar file;
  FileCreate(file, MakeString(kMenuFileName));

  CountedString s{};
  AppendChar(s, 3);
  AppendString(s, sectionName);
  CentreLine(s);
  WriteLine(file, s);

  s = CountedString{};
  AppendChar(s, 3);
  for (int i = 0; i < sectionName.length; i++) AppendChar(s, 0xCD);
  CentreLine(s);
  WriteLine(file, s);

  // The font code sits in the last column of this blank line and takes effect for the items below.
  s = CountedString{};
  PadToWidth(s, 79);
  AppendChar(s, 4);
  WriteLine(file, s);

  // A blank and up to 50 title characters are padded to 55, and up to 24 of the author end by 79,
  // so each item fits its record.
  for (int k = 1; k <= itemCount; k++) {
    uint8_t a = SectionArticle(section, k);
    s = CountedString{};
    AppendChar(s, ' ');
    AppendString(s, CopyString(ArticleIndex[a].title, 1, 50));
    PadToWidth(s, 55);
    AppendString(s, CopyString(ArticleIndex[a].author, 1, 24));
    PadToWidth(s, 80);
    WriteLine(file, s);
  }

  s = CountedString{};
  PadToWidth(s, 80);
  WriteLine(file, s);
  FileClose(file);

  ArticleIndex[0].title = MakeString("Interviews Menu");
  ArticleIndex[0].author = MakeString("Diskmag");
  ArticleIndex[0].firstLine = 0;
  // The index of the last record, not the count: 10 items make 14 records, 0 to 13, with three
  // heading lines and a closing blank one.
  ArticleIndex[0].endLine = static_cast<int16_t>(itemCount + 3);
  MenuPage = 1;
}
