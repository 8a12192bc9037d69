#include "program/content/article_index.h"

#include "program/content/fatal.h"
#include "program/content/file_io.h"
#include "program/content/issue_layout.h"
#include "program/content/index_file.h"
#include "program/content/issue_files.h"

ArticleRecord ArticleIndex[kMaxArticles + 1];

void ResetContentState() {
  for (ArticleRecord& r : ArticleIndex) r = ArticleRecord{};
  UseBuiltInLayout(Layout);
  ResetFatalState();
}

void LoadArticleIndex() {
  static TextReader reader;
  static IndexEntryRead read;
  CountedString name = MakeString(kIndexFileName);
  TextOpen(reader, name);
  for (int n = 1; n <= Layout.articleCount; n++) {
    if (!ReadIndexEntry(reader.bytes, ArticleIndex[n], read)) RunTimeError(106, "read", name);
    // An issue's own layout counts the index's entries: one the index does
    // not hold whole would show bytes of the file's end as an article.
    if (Layout.fromFile && (read.faults & kIndexCut) != 0) LayoutRangeError();
  }
  if (Layout.fromFile && !ReaderAtEnd(reader.bytes)) LayoutRangeError();
  TextClose(reader);
}
