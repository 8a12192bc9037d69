/*
 * Keeps the article records in memory, along with the fixed grouping of article numbers into
 * sections. LoadArticleIndex reads quillmar.dt0 strictly front to back, four lines per article, so
 * the order of its reads is the file's layout. ResetContentState empties the records again.
 */
#include "content/article_index.h"

#include "content/fatal.h"
#include "content/file_io.h"
#include "content/line_record.h"

ArticleRecord ArticleIndex[kArticleCount + 1];

void ResetContentState() {
  for (ArticleRecord& r : ArticleIndex) r = ArticleRecord{};
  ResetFatalState();
}

// Shorter sections are padded with 0, which is no article's number.
const uint8_t SectionTable[kSectionCount][kSectionItems] = {
    {7, 9, 11, 15},
    {2, 3, 4, 14, 20, 21, 25, 26, 29, 30, 31, 34, 38, 39, 43, 44, 45, 52, 53, 55, 22, 54, 66},
    {8, 27, 32, 35, 40, 46, 56},
    {23, 28, 33, 37, 42, 48, 59},
    {12, 58, 61, 63},
    {1, 5, 10, 13, 18, 24, 36, 41, 47, 57, 49, 60, 62, 65},
    {16, 17, 19, 64},
};

namespace {

// One title or author line: a length byte, that many scrambled bytes, two
// line-end bytes that are not looked at. Returns the text after the label.
CountedString ReadLabelledLine(TextReader& r, int labelLength) {
  CountedString s{};
  s.length = TextReadByte(r);
  for (int i = 0; i < s.length; i++) s.chars[i] = TextReadByte(r);
  TextReadByte(r);
  TextReadByte(r);
  ScrambleString(s);
  return CopyString(s, labelLength + 1, 255);
}

}  // namespace

void LoadArticleIndex() {
  static TextReader reader;
  TextOpen(reader, MakeString("quillmar.dt0"));
  for (int n = 1; n <= kArticleCount; n++) {
    ArticleRecord& record = ArticleIndex[n];
    record.title = ReadLabelledLine(reader, kTitleLabelLength);
    record.author = ReadLabelledLine(reader, kAuthorLabelLength);
    record.firstLine = TextReadInteger(reader);
    TextSkipLine(reader);
    record.endLine = TextReadInteger(reader);
    // Moves past the number's line end, since the next title has to start exactly at its length
    // byte.
    TextSkipLine(reader);
  }
  TextClose(reader);
}
