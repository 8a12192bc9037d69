#include "program/content/article_index.h"

#include "program/content/fatal.h"
#include "program/content/file_io.h"
#include "program/content/issue_layout.h"
#include "program/content/issue_files.h"
#include "program/content/line_record.h"

ArticleRecord ArticleIndex[kMaxArticles + 1];

void ResetContentState() {
  for (ArticleRecord& r : ArticleIndex) r = ArticleRecord{};
  UseBuiltInLayout(Layout);
  ResetFatalState();
}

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
  TextOpen(reader, MakeString(kIndexFileName));
  for (int n = 1; n <= Layout.articleCount; n++) {
    ArticleRecord& record = ArticleIndex[n];
    record.title = ReadLabelledLine(reader, kTitleLabelLength);
    record.author = ReadLabelledLine(reader, kAuthorLabelLength);
    record.firstLine = TextReadInteger(reader);
    TextSkipLine(reader);
    record.endLine = TextReadInteger(reader);
    TextSkipLine(reader);
  }
  TextClose(reader);
}
