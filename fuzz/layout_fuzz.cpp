// The layout reader over an arbitrary quillmar.dt6: it either reads a layout
// within every limit or stops with run-time error 201 (or the open's code),
// and a stop leaves the built-in layout.
#include <cstdlib>

#include "program/content/issue_layout.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchDir();
  fuzzing::Fresh();
  fuzzing::WriteBytes("quillmar.dt6", data, size);
  int code = fuzzing::EndCodeOf(LoadIssueLayout);
  if (code != -1 && code != kLayoutRangeError) std::abort();
  if (code != -1) {
    if (Layout.articleCount != kArticleCount) std::abort();
    return 0;
  }
  if (Layout.articleCount < 1 || Layout.articleCount > kMaxArticles) std::abort();
  if (Layout.lineCount < 1 || Layout.lineCount > kMaxMenuLines) std::abort();
  if (Layout.closingCount > kMaxClosingLines || VisibleCells(Layout.title) > kMaxTitleCells) std::abort();
  for (int i = 0; i < Layout.lineCount; i++) {
    const MenuLineRecord& line = Layout.lines[i];
    if (line.article > Layout.articleCount || (line.article == 0) == (line.section == 0)) std::abort();
    if (line.section > Layout.sectionCount) std::abort();
  }
  for (int s = 1; s <= Layout.sectionCount; s++)
    for (int k = 1; k <= Layout.sections[s - 1].itemCount; k++) {
      uint8_t a = SectionArticle(s, k);
      if (a < 1 || a > Layout.articleCount) std::abort();
    }
  return 0;
}
