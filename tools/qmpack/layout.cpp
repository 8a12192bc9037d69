/*
 * Turns a menu layout into the bytes of its file and back, and takes the built-in layout as a
 * starting value. LayoutFile and ParseLayout walk the same sequence: title, article count, menu
 * lines with their sections, closing lines, end line. A change to one needs the same change in the
 * other. Texts are scrambled records behind a length byte, numbers are plain decimal digits, and
 * both end in CR LF.
 */
#include "tools/qmpack/layout.h"

#include <algorithm>

#include "program/content/issue_layout.h"
#include "program/content/line_record.h"

namespace qmpack {

namespace {

Bytes FromCounted(const CountedString& s) { return Bytes(s.chars, s.chars + s.length); }

// Serves both directions: AppendText scrambles with it and LayoutReader::Text gets the plain bytes
// back with it, so ScrambleString has to be its own inverse.
Bytes Scramble(Bytes plain) {
  CountedString s{};
  s.length = static_cast<uint8_t>(std::min<size_t>(plain.size(), 255));
  std::copy(plain.begin(), plain.begin() + s.length, s.chars);
  ScrambleString(s);
  return Bytes(s.chars, s.chars + s.length);
}

// The length byte stays unscrambled and counts label and text but not the CR LF, so the two
// together must fit in 255 bytes. "Title: " with a 10-byte title stores 17 and takes 20 bytes in
// all.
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

// A strict reader of the file: the first fault stops it, named by offset.
struct LayoutReader {
  const Bytes& bytes;
  // Moves only past a record that passed every check, so a fault names the offset where the bad
  // record starts.
  size_t at = 0;
  std::string fault;

  // Keeps the first fault and returns false, so callers can return its result directly.
  bool Fail(const std::string& what) {
    if (fault.empty()) fault = "quillmar.dt6 offset " + std::to_string(at) + ": " + what;
    return false;
  }
  // Does nothing once a fault is set, which lets ParseLayout call one read after another without
  // testing each. The limit applies to the text after its label, in cells or in bytes.
  bool Text(const std::string& label, Bytes& text, size_t most, bool cells, const char* what) {
    if (!fault.empty()) return false;
    if (at >= bytes.size()) return Fail("the file ends before " + std::string(what));
    size_t length = bytes[at];
    // Checked before anything is copied: the length byte, the text and the CR LF must all lie
    // within the file.
    if (at + 1 + length + 2 > bytes.size()) return Fail(std::string(what) + " runs past the end of the file");
    Bytes plain =
        Scramble(Bytes(bytes.begin() + static_cast<long>(at + 1), bytes.begin() + static_cast<long>(at + 1 + length)));
    if (plain.size() < label.size() || !std::equal(label.begin(), label.end(), plain.begin()))
      return Fail(std::string(what) + " lacks its label \"" + label + "\"");
    if (bytes[at + 1 + length] != 13 || bytes[at + 2 + length] != 10)
      return Fail(std::string(what) + " does not end in CR LF");
    text.assign(plain.begin() + static_cast<long>(label.size()), plain.end());
    size_t size = cells ? static_cast<size_t>(Cells(text)) : text.size();
    if (size > most)
      return Fail(std::string(what) + " takes " + std::to_string(size) + (cells ? " cells" : " bytes") +
                  ", the most is " + std::to_string(most));
    // The length byte, CR and LF make the 3.
    at += 3 + length;
    return true;
  }
  bool Number(int first, int last, int& n, const char* what) {
    if (!fault.empty()) return false;
    size_t end = at;
    while (end < bytes.size() && bytes[end] != 13) end++;
    std::string text(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end));
    // Digits only, so a sign or a space is refused, and six at most, so stoi cannot overflow.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
      return Fail(std::string(what) + " \"" + text + "\" is not a number");
    n = std::stoi(text);
    // n is already set here, so after a fault it may hold a value out of range; loops that count
    // up to it must test the fault too.
    if (n < first || n > last)
      return Fail(std::string(what) + " " + text + " is outside " + std::to_string(first) + " to " +
                  std::to_string(last));
    if (end + 1 >= bytes.size() || bytes[end + 1] != 10) return Fail(std::string(what) + " does not end in CR LF");
    at = end + 2;
    return true;
  }
};

}  // namespace

// Bytes 1 to 7 take no cell, while 0 counts as one: the bytes 2, 65, 66 make 2 cells.
int Cells(const Bytes& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](uint8_t b) { return b < 1 || b > 7; }));
}

LayoutText BuiltInLayoutText() {
  static IssueLayout built;
  UseBuiltInLayout(built);
  LayoutText layout;
  layout.title = FromCounted(built.title);
  layout.articleCount = built.articleCount;
  for (int i = 0; i < built.lineCount; i++) {
    LayoutText::Line line;
    line.label = FromCounted(built.lines[i].label);
    line.article = built.lines[i].article;
    if (line.article == 0) {
      // Section numbers start at 1, the array at 0.
      const SectionRecord& s = built.sections[built.lines[i].section - 1];
      line.name = FromCounted(s.name);
      line.items.assign(s.items, s.items + s.itemCount);
    }
    layout.lines.push_back(line);
  }
  for (int i = 0; i < built.closingCount; i++) layout.closing.push_back(FromCounted(built.closing[i]));
  return layout;
}

Bytes LayoutFile(const LayoutText& layout) {
  Bytes file;
  AppendText(file, "Title: ", layout.title);
  AppendNumber(file, layout.articleCount);
  AppendNumber(file, static_cast<int>(layout.lines.size()));
  for (const LayoutText::Line& line : layout.lines) {
    AppendText(file, "Line: ", line.label);
    AppendNumber(file, line.article);
    // Article 0 marks a section, and only then do a name and items follow.
    if (line.article != 0) continue;
    AppendText(file, "Name: ", line.name);
    AppendNumber(file, static_cast<int>(line.items.size()));
    for (int item : line.items) AppendNumber(file, item);
  }
  AppendNumber(file, static_cast<int>(layout.closing.size()));
  for (const Bytes& line : layout.closing) AppendText(file, "Text: ", line);
  AppendText(file, "End", {});
  return file;
}

// On failure one problem is added and layout keeps whatever was read up to then.
bool ParseLayout(const Bytes& bytes, LayoutText& layout, std::vector<std::string>& problems) {
  LayoutReader r{bytes, 0, {}};
  layout = LayoutText{};
  int lineCount = 0, closingCount = 0;
  r.Text("Title: ", layout.title, kMaxTitleCells, true, "the title");
  r.Number(1, kMaxArticles, layout.articleCount, "the article count");
  r.Number(1, kMaxMenuLines, lineCount, "the menu's line count");
  for (int i = 0; i < lineCount && r.fault.empty(); i++) {
    LayoutText::Line line;
    r.Text("Line: ", line.label, kMaxLabelCells, true, "a menu line");
    // The article count read above bounds every article number, so it has to come first.
    r.Number(0, layout.articleCount, line.article, "a menu line's article");
    if (line.article == 0) {
      int items = 0;
      r.Text("Name: ", line.name, kMaxSectionNameBytes, false, "a section's name");
      r.Number(1, kSectionItems, items, "a section's item count");
      for (int k = 0; k < items && r.fault.empty(); k++) {
        int item = 0;
        r.Number(1, layout.articleCount, item, "a section's article");
        line.items.push_back(item);
      }
    }
    layout.lines.push_back(line);
  }
  r.Number(0, kMaxClosingLines, closingCount, "the closing screen's line count");
  for (int i = 0; i < closingCount && r.fault.empty(); i++) {
    Bytes line;
    r.Text("Text: ", line, kClosingLineBytes, false, "a closing line");
    layout.closing.push_back(line);
  }
  Bytes end;
  // With a limit of 0 the record must be the label alone.
  if (r.Text("End", end, 0, false, "the end line") && r.at != bytes.size()) r.Fail("bytes after the end line");
  if (r.fault.empty()) return true;
  problems.push_back(r.fault);
  return false;
}

// Follows menu order, a section's items standing in its place; an article listed twice appears
// twice.
std::vector<int> ReachableArticles(const LayoutText& layout) {
  std::vector<int> order;
  for (const LayoutText::Line& line : layout.lines) {
    if (line.article) order.push_back(line.article);
    for (int item : line.items) order.push_back(item);
  }
  return order;
}

}  // namespace qmpack
