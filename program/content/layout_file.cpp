#include "program/content/layout_file.h"

#include "program/content/line_record.h"

namespace {

bool Fail(LayoutProblem& p, LayoutFault fault) {
  p.fault = fault;
  return false;
}

// One text line: its length byte, that many scrambled bytes, CR LF; the text
// must begin with label, and what follows it goes into text.
bool ReadText(ByteReader& r, LayoutProblem& p, LayoutPart part, const char* label, CountedString& text) {
  p.part = part;
  p.offset = ReaderOffset(r);
  if (ReaderAtEnd(r)) return Fail(p, LayoutFault::kFileEnds);
  CountedString s{};
  s.length = ReaderReadByte(r);
  ReaderReadBytes(r, s.chars, s.length);
  bool endsInCrLf = ReaderReadByte(r) == 13;
  endsInCrLf = ReaderReadByte(r) == 10 && endsInCrLf;
  if (r.pastEnd) return Fail(p, LayoutFault::kPastEnd);
  if (!endsInCrLf) return Fail(p, LayoutFault::kLineEnd);
  ScrambleString(s);
  CountedString expected = MakeString(label);
  if (!SameString(CopyString(s, 1, expected.length), expected)) return Fail(p, LayoutFault::kLabel);
  text = CopyString(s, expected.length + 1, 255);
  return true;
}

// A text within its place: most cells (font codes take none) or bytes.
bool Within(LayoutProblem& p, const CountedString& text, bool cells, int most) {
  int size = cells ? VisibleCells(text) : text.length;
  if (size <= most) return true;
  p.value = static_cast<int16_t>(size);
  p.last = static_cast<int16_t>(most);
  return Fail(p, LayoutFault::kTooLong);
}

// One number line, first to last: one to three digits and the line end,
// nothing else (no sign, no blanks; a longer number could wrap).
bool ReadNumber(ByteReader& r, LayoutProblem& p, LayoutPart part, int16_t first, int16_t last, int16_t& n) {
  p.part = part;
  p.offset = ReaderOffset(r);
  n = 0;
  int digits = 0;
  while (ReaderPeekByte(r) >= '0' && ReaderPeekByte(r) <= '9') {
    if (++digits > 3) return Fail(p, LayoutFault::kNotNumber);
    n = static_cast<int16_t>(n * 10 + (ReaderReadByte(r) - '0'));
  }
  if (digits == 0) return Fail(p, LayoutFault::kNotNumber);
  if (ReaderReadByte(r) != 13 || ReaderReadByte(r) != 10) return Fail(p, LayoutFault::kLineEnd);
  p.value = n;
  p.first = first;
  p.last = last;
  if (n < first || n > last) return Fail(p, LayoutFault::kRange);
  return true;
}

// A number line that fits a byte (a count or an article).
bool ReadByteNumber(ByteReader& r, LayoutProblem& p, LayoutPart part, int16_t first, int16_t last, uint8_t& n) {
  int16_t value = 0;
  if (!ReadNumber(r, p, part, first, last, value)) return false;
  n = static_cast<uint8_t>(value);
  return true;
}

// One menu line: its label and its article, or 0 and its section.
bool ReadMenuLine(ByteReader& r, LayoutProblem& p, IssueLayout& layout, MenuLineRecord& line) {
  if (!ReadText(r, p, LayoutPart::kLineLabel, "Line: ", line.label) || !Within(p, line.label, true, kMaxLabelCells))
    return false;
  if (!ReadByteNumber(r, p, LayoutPart::kLineArticle, 0, layout.articleCount, line.article)) return false;
  if (line.article != 0) return true;
  SectionRecord& section = layout.sections[layout.sectionCount];
  line.section = ++layout.sectionCount;
  if (!ReadText(r, p, LayoutPart::kSectionName, "Name: ", section.name) ||
      !Within(p, section.name, false, kMaxSectionNameBytes))
    return false;
  if (!ReadByteNumber(r, p, LayoutPart::kItemCount, 1, kSectionItems, section.itemCount)) return false;
  for (int k = 0; k < section.itemCount; k++)
    if (!ReadByteNumber(r, p, LayoutPart::kSectionItem, 1, layout.articleCount, section.items[k])) return false;
  return true;
}

}  // namespace

bool ParseLayoutFile(ByteReader& r, IssueLayout& layout, LayoutProblem& problem) {
  LayoutProblem& p = problem;
  p = LayoutProblem{};
  layout = IssueLayout{};
  layout.fromFile = true;
  if (!ReadText(r, p, LayoutPart::kTitle, "Title: ", layout.title) || !Within(p, layout.title, true, kMaxTitleCells))
    return false;
  if (!ReadNumber(r, p, LayoutPart::kArticleTotal, 1, kMaxArticles, layout.articleCount)) return false;
  if (!ReadByteNumber(r, p, LayoutPart::kLineCount, 1, kMaxMenuLines, layout.lineCount)) return false;
  for (int i = 0; i < layout.lineCount; i++)
    if (!ReadMenuLine(r, p, layout, layout.lines[i])) return false;
  if (!ReadByteNumber(r, p, LayoutPart::kClosingCount, 0, kMaxClosingLines, layout.closingCount)) return false;
  for (int i = 0; i < layout.closingCount; i++)
    if (!ReadText(r, p, LayoutPart::kClosingLine, "Text: ", layout.closing[i]) ||
        !Within(p, layout.closing[i], false, kClosingLineBytes))
      return false;
  CountedString end{};
  if (!ReadText(r, p, LayoutPart::kEndLine, "End", end) || !Within(p, end, false, 0)) return false;
  p.offset = ReaderOffset(r);
  if (!ReaderAtEnd(r)) return Fail(p, LayoutFault::kAfterEnd);
  return true;
}
