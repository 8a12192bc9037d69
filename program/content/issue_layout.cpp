#include "program/content/issue_layout.h"

#include "program/content/file_io.h"
#include "program/content/issue_files.h"
#include "program/content/line_record.h"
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

namespace {

[[noreturn]] void LayoutError(TextReader& r) { RunTimeError(kLayoutRangeError, "read", r.file.name); }

// One text line: its length byte, that many scrambled bytes, CR LF; the text
// must begin with label, and what follows it is answered.
CountedString ReadLayoutText(TextReader& r, const char* label) {
  CountedString s{};
  s.length = TextReadByte(r);
  for (int i = 0; i < s.length; i++) s.chars[i] = TextReadByte(r);
  if (TextReadByte(r) != 13 || TextReadByte(r) != 10) LayoutError(r);
  ScrambleString(s);
  CountedString expected = MakeString(label);
  if (s.length < expected.length || !SameString(CopyString(s, 1, expected.length), expected)) LayoutError(r);
  return CopyString(s, expected.length + 1, 255);
}

// One number line, first to last: at most three digits and the line end,
// nothing else (no sign, no blanks; a longer number would wrap).
int16_t ReadLayoutNumber(TextReader& r, int16_t first, int16_t last) {
  int16_t n = 0;
  int digits = 0;
  while (TextPeekByte(r) >= '0' && TextPeekByte(r) <= '9') {
    if (++digits > 3) LayoutError(r);
    n = static_cast<int16_t>(n * 10 + (TextReadByte(r) - '0'));
  }
  if (digits == 0 || TextReadByte(r) != 13 || TextReadByte(r) != 10) LayoutError(r);
  if (n < first || n > last) LayoutError(r);
  return n;
}

}  // namespace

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
  layout = IssueLayout{};
  TextOpen(reader, name);
  layout.title = ReadLayoutText(reader, "Title: ");
  if (VisibleCells(layout.title) > kMaxTitleCells) LayoutError(reader);
  layout.articleCount = ReadLayoutNumber(reader, 1, kMaxArticles);
  layout.lineCount = static_cast<uint8_t>(ReadLayoutNumber(reader, 1, kMaxMenuLines));
  for (int i = 0; i < layout.lineCount; i++) {
    MenuLineRecord& line = layout.lines[i];
    line.label = ReadLayoutText(reader, "Line: ");
    if (VisibleCells(line.label) > kMaxLabelCells) LayoutError(reader);
    line.article = static_cast<uint8_t>(ReadLayoutNumber(reader, 0, layout.articleCount));
    if (line.article != 0) continue;
    SectionRecord& section = layout.sections[layout.sectionCount];
    line.section = ++layout.sectionCount;
    section.name = ReadLayoutText(reader, "Name: ");
    if (section.name.length > kMaxSectionNameBytes) LayoutError(reader);
    section.itemCount = static_cast<uint8_t>(ReadLayoutNumber(reader, 1, kSectionItems));
    for (int k = 0; k < section.itemCount; k++)
      section.items[k] = static_cast<uint8_t>(ReadLayoutNumber(reader, 1, layout.articleCount));
  }
  layout.closingCount = static_cast<uint8_t>(ReadLayoutNumber(reader, 0, kMaxClosingLines));
  for (int i = 0; i < layout.closingCount; i++) {
    layout.closing[i] = ReadLayoutText(reader, "Text: ");
    if (layout.closing[i].length > kClosingLineBytes) LayoutError(reader);
  }
  if (ReadLayoutText(reader, "End").length != 0 || TextPeekByte(reader) != 26) LayoutError(reader);
  TextClose(reader);
  Layout = layout;
}
