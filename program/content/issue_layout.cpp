#include "program/content/issue_layout.h"

#include "program/content/file_io.h"
#include "program/content/issue_files.h"
#include "program/content/layout_file.h"
#include "pc/dos.h"

IssueLayout Layout = [] {
  IssueLayout layout;
  UseBuiltInLayout(layout);
  return layout;
}();

uint8_t SectionArticle(int section, int item) {
  if (section < 1 || section > Layout.sectionCount) return 0;
  const SectionRecord& s = Layout.sections[section - 1];
  if (item < 1 || item > s.itemCount) return 0;
  return s.items[item - 1];
}

void LayoutRangeError() { RunTimeError(kLayoutRangeError, "read", MakeString(kLayoutFileName)); }

void LoadIssueLayout() {
  CountedString name = MakeString(kLayoutFileName);
  // Only a missing file means the built-in layout; any other failure to
  // open it is the run-time error of the open.
  uint16_t handle = 0;
  uint16_t code = DosOpen(kLayoutFileName, kDosRead, handle);
  if (code == 2) {
    UseBuiltInLayout(Layout);  // a reload may find the file gone
    return;
  }
  if (code != 0) RunTimeError(code, "open", name);
  DosClose(handle);
  static TextReader reader;
  static IssueLayout layout;
  static LayoutProblem problem;
  TextOpen(reader, name);
  if (!ParseLayoutFile(reader.bytes, layout, problem)) LayoutRangeError();
  TextClose(reader);
  Layout = layout;
}
