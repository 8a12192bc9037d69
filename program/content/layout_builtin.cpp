// The built-in layout: issue 1's main menu, its seven sections (the section
// table) and its closing screen. Its own file, so that qmpack shares it with
// the reader.
#include "program/content/issue_layout.h"

namespace {

// "\x03Quillmar Issue #\x02" "1" "\x03 - Main Menu": the title in font 3, the
// number in font 2.
const char kBuiltInTitle[] =
    "\x03Quillmar Issue #\x02"
    "1\x03 - Main Menu";

struct BuiltInLine {
  const char* label;
  uint8_t article;
  uint8_t section;
};

// clang-format off
const BuiltInLine kBuiltInLines[] = {
    {"Introduction", 6, 0}, {"About us!", 50, 0},    {"Interviews", 0, 1}, {"Coding", 0, 2},
    {"Graphics", 0, 3},     {"Histories", 0, 4},     {"Poems", 0, 5},      {"Miscellaneous", 0, 6},
    {"Remember", 0, 7},     {"Final Notes", 51, 0},
};

// The names given to the menu builder (section 7's with an exclamation mark
// the main menu's line does not have).
const char* const kBuiltInSectionNames[kSectionCount] = {
    "Interviews", "Coding", "Graphics", "Histories", "Poems", "Miscellaneous", "Remember!",
};
// clang-format on

const char* const kBuiltInClosing[9] = {
    "Quillmar Issue #1 was put together by Tallow.",
    "",
    "Coded by candlelight in a cold attic, on one 486 and too much coffee.",
    "All code and graphics are one man's work, so.. dont flame me!",
    "",
    "Critics and sugestions should be send to: tallow@quillmar.example.org",
    "",
    "",
    "See you in Issue #2",
};

}  // namespace

void UseBuiltInLayout(IssueLayout& layout) {
  layout = IssueLayout{};
  layout.title = MakeString(kBuiltInTitle);
  layout.articleCount = kArticleCount;
  for (const BuiltInLine& line : kBuiltInLines) {
    MenuLineRecord& record = layout.lines[layout.lineCount++];
    record.label = MakeString(line.label);
    record.article = line.article;
    record.section = line.section;
  }
  for (int s = 0; s < kSectionCount; s++) {
    SectionRecord& section = layout.sections[layout.sectionCount++];
    section.name = MakeString(kBuiltInSectionNames[s]);
    section.itemCount = SectionItemCount(static_cast<uint8_t>(s + 1));
    for (int k = 0; k < kSectionItems; k++) section.items[k] = SectionTable[s][k];
  }
  for (const char* line : kBuiltInClosing) layout.closing[layout.closingCount++] = MakeString(line);
}

int VisibleCells(const CountedString& text) {
  int cells = 0;
  for (int i = 0; i < text.length; i++)
    if (text.chars[i] < 1 || text.chars[i] > 7) cells++;
  return cells;
}
