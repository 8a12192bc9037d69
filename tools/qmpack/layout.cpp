/*
 * Turns a layout file's bytes into LayoutText, the lists qmpack works with, and back. Reading runs
 * the reader's parser into its fixed IssueLayout record, which is then copied into lists; a fault
 * becomes one message that names the offset. Writing goes straight from the lists to bytes, in the
 * order the parser expects: title, article count, menu lines each with its section, closing lines,
 * end line. Texts are scrambled behind a length byte, numbers are plain digits, and both end in CR
 * LF.
 */
#include "tools/qmpack/layout.h"

#include <algorithm>

#include "program/content/issue_files.h"
#include "program/content/issue_layout.h"
#include "program/content/layout_file.h"
#include "program/content/line_record.h"
#include "tools/qmpack/messages.h"

namespace qmpack {

namespace {

Bytes FromCounted(const CountedString& s) { return Bytes(s.chars, s.chars + s.length); }

Bytes Scramble(Bytes plain) {
  CountedString s{};
  s.length = static_cast<uint8_t>(std::min<size_t>(plain.size(), 255));
  std::copy(plain.begin(), plain.begin() + s.length, s.chars);
  ScrambleString(s);
  return Bytes(s.chars, s.chars + s.length);
}

// The length byte counts label and text together: "Line: " with a 20-byte label gives 26. The two
// must come to at most 255 bytes, or the length byte would not match what follows it.
void AppendText(Bytes& file, const std::string& label, const Bytes& text) {
  Bytes plain(label.begin(), label.end());
  plain.insert(plain.end(), text.begin(), text.end());
  file.push_back(static_cast<uint8_t>(plain.size()));
  Bytes s = Scramble(plain);
  file.insert(file.end(), s.begin(), s.end());
  file.push_back(13);
  file.push_back(10);
}

void AppendNumber(Bytes& file, int n) {
  std::string text = std::to_string(n);
  file.insert(file.end(), text.begin(), text.end());
  file.push_back(13);
  file.push_back(10);
}

// How a message names each part of the file.
const char* PartName(LayoutPart part) {
  switch (part) {
    case LayoutPart::kTitle: return "the title";
    case LayoutPart::kArticleTotal: return "the article count";
    case LayoutPart::kLineCount: return "the menu's line count";
    case LayoutPart::kLineLabel: return "a menu line";
    case LayoutPart::kLineArticle: return "a menu line's article";
    case LayoutPart::kSectionName: return "a section's name";
    case LayoutPart::kItemCount: return "a section's item count";
    case LayoutPart::kSectionItem: return "a section's article";
    case LayoutPart::kClosingCount: return "the closing screen's line count";
    case LayoutPart::kClosingLine: return "a closing line";
    case LayoutPart::kEndLine: return "the end line";
  }
  return "";
}

const char* PartLabel(LayoutPart part) {
  switch (part) {
    case LayoutPart::kTitle: return "Title: ";
    case LayoutPart::kLineLabel: return "Line: ";
    case LayoutPart::kSectionName: return "Name: ";
    case LayoutPart::kClosingLine: return "Text: ";
    // The end line is the bare word "End". These labels are used in messages, while LayoutFile
    // spells out its own, so a change to one needs the same change in the other.
    default: return "End";
  }
}

// The message for what the shared parser found, named by the file's offset.
std::string LayoutMessage(const Bytes& bytes, const LayoutProblem& p) {
  std::string what = PartName(p.part);
  size_t end = p.offset;
  while (end < bytes.size() && bytes[end] != 13) end++;
  std::string text(bytes.begin() + static_cast<long>(std::min<size_t>(p.offset, bytes.size())),
                   bytes.begin() + static_cast<long>(end));
  // A title and a menu line are measured in screen cells, the other texts in bytes; this picks the
  // unit the message names.
  bool cells = p.part == LayoutPart::kTitle || p.part == LayoutPart::kLineLabel;
  std::string message;
  switch (p.fault) {
    case LayoutFault::kNone: break;
    case LayoutFault::kFileEnds: message = "the file ends before " + what; break;
    case LayoutFault::kPastEnd: message = what + " runs past the end of the file"; break;
    case LayoutFault::kLineEnd: message = what + " does not end in CR LF"; break;
    case LayoutFault::kLabel: message = what + " lacks its label \"" + PartLabel(p.part) + "\""; break;
    case LayoutFault::kTooLong:
      message = what + " takes " + std::to_string(p.value) + (cells ? " cells" : " bytes") + ", the most is " +
                std::to_string(p.last);
      break;
    case LayoutFault::kNotNumber:
      message = what + " " + QuoteBytes(text) + " is not a number of one to three digits";
      break;
    case LayoutFault::kRange:
      message =
          what + " " + QuoteBytes(text) + " is outside " + std::to_string(p.first) + " to " + std::to_string(p.last);
      break;
    case LayoutFault::kAfterEnd: message = "bytes after the end line"; break;
  }
  return std::string(kLayoutFileName) + " offset " + std::to_string(p.offset) + ": " + message;
}

// The fixed record of the reader as the lists qmpack works with.
LayoutText LayoutTextOf(const IssueLayout& layout) {
  LayoutText text;
  text.title = FromCounted(layout.title);
  text.articleCount = layout.articleCount;
  for (int i = 0; i < layout.lineCount; i++) {
    LayoutText::Line line;
    line.label = FromCounted(layout.lines[i].label);
    line.article = layout.lines[i].article;
    // Article 0 marks a line that opens a section. Section numbers start at 1, so section 2 is
    // sections[1]; with a number below 1 the line keeps an empty name and no items.
    if (line.article == 0 && layout.lines[i].section >= 1) {
      const SectionRecord& s = layout.sections[layout.lines[i].section - 1];
      line.name = FromCounted(s.name);
      line.items.assign(s.items, s.items + s.itemCount);
    }
    text.lines.push_back(line);
  }
  for (int i = 0; i < layout.closingCount; i++) text.closing.push_back(FromCounted(layout.closing[i]));
  return text;
}

}  // namespace

int Cells(const Bytes& text) {
  // Bytes 1 to 7 switch the font and take no cell; 0 and all from 8 up take one. The bytes 1, 'H',
  // 'i', 2 make two cells.
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](uint8_t b) { return b < 1 || b > 7; }));
}

LayoutText BuiltInLayoutText() {
  // One record shared by all calls and filled again on each; the caller gets lists of its own, so
  // changing them does not touch it.
  static IssueLayout built;
  UseBuiltInLayout(built);
  return LayoutTextOf(built);
}

Bytes LayoutFile(const LayoutText& layout) {
  Bytes file;
  AppendText(file, "Title: ", layout.title);
  AppendNumber(file, layout.articleCount);
  AppendNumber(file, static_cast<int>(layout.lines.size()));
  for (const LayoutText::Line& line : layout.lines) {
    AppendText(file, "Line: ", line.label);
    AppendNumber(file, line.article);
    // A line with an article ends here. A section with articles 3 and 4 goes on instead: after the
    // 0 come its name, the count 2, then 3 and 4, each on its own line.
    if (line.article != 0) continue;
    AppendText(file, "Name: ", line.name);
    AppendNumber(file, static_cast<int>(line.items.size()));
    for (int item : line.items) AppendNumber(file, item);
  }
  AppendNumber(file, static_cast<int>(layout.closing.size()));
  for (const Bytes& line : layout.closing) AppendText(file, "Text: ", line);
  // With no text after the label, this writes the length 3, three scrambled bytes and CR LF.
  AppendText(file, "End", {});
  return file;
}

bool ParseLayout(const Bytes& bytes, LayoutText& layout, std::vector<std::string>& problems) {
  IssueLayout parsed;
  LayoutProblem problem;
  ByteReader reader;
  ReaderOverBytes(reader, bytes.data(), static_cast<uint32_t>(bytes.size()));
  bool read = ParseLayoutFile(reader, parsed, problem);
  // Filled whether or not the read succeeded, so a caller goes by the answer before using layout.
  // At most one problem is added per call.
  layout = LayoutTextOf(parsed);
  if (!read) problems.push_back(LayoutMessage(bytes, problem));
  return read;
}

// An article shown in two places is listed twice; a caller that wants each one once has to drop
// the repeats.
std::vector<int> ReachableArticles(const LayoutText& layout) {
  std::vector<int> order;
  for (const LayoutText::Line& line : layout.lines) {
    if (line.article) order.push_back(line.article);
    for (int item : line.items) order.push_back(item);
  }
  return order;
}

}  // namespace qmpack
