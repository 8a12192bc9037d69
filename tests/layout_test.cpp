// The issue's layout file: read with its limits (by the reader and by
// qmpack, through the one parser), or the built-in layout of issue 1 when
// there is none; the section menu's items by the layout; the index held to
// the layout's article count.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program/content/article_index.h"
#include "program/content/issue_layout.h"
#include "program/content/line_record.h"
#include "pc/dos.h"
#include "test_support.h"
#include "tools/qmpack/layout.h"

using testing_support::EndCodeOf;
using testing_support::FreshMachine;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

using Bytes = std::vector<unsigned char>;

// Writes one text record: a length byte, that many scrambled characters, then a plain CR LF. The
// length has one byte, so a text must stay within 255 bytes; beyond that the cast would keep just
// the low eight bits.
void AddText(Bytes& out, const std::string& text) {
  CountedString s = MakeString(text.c_str());
  s.length = static_cast<uint8_t>(text.size());  // a text may hold byte 0
  for (size_t i = 0; i < text.size(); i++) s.chars[i] = static_cast<uint8_t>(text[i]);
  // Scrambling has to wait until the length and characters are final, because MakeString, given a
  // C string, sees nothing after the first zero byte and the lines above put the rest back.
  ScrambleString(s);
  out.push_back(s.length);
  out.insert(out.end(), s.chars, s.chars + s.length);
  out.push_back(13);
  out.push_back(10);
}

// Numbers go out as plain digits, unscrambled and with no length byte. Taking a string lets a case
// write what no integer could express, such as "0070", " 67" or "many".
void AddNumber(Bytes& out, const std::string& n) {
  out.insert(out.end(), n.begin(), n.end());
  out.push_back(13);
  out.push_back(10);
}

// A layout of 70 articles: one line opening article 6, a section of 67, 2
// and 3, a second section of 18 articles; two closing lines. Each part can
// be changed through the fields.
struct LayoutSource {
  // The literal is split because a hex escape takes in every hex digit that follows: joined up,
  // \x02 and 2 would be read as the single escape \x022.
  std::string title =
      "\x03Lighthouse #\x02"
      "2";
  std::string articles = "70";
  // This is what the file claims, while Build writes three menu lines whatever it says. With "9",
  // a fourth label is looked for where the closing count stands.
  std::string lineCount = "3";
  std::string sectionCount = "3";
  std::string sectionArticle = "67";
  std::string lineArticle = "6";
  std::string labelOfLine2 = "Line: Harbour Lights";
  // Two closing texts are written regardless, so "3" makes the end record fall where a third text
  // is due.
  std::string closingCount = "2";
  std::string closing = "Thanks for reading.";
  std::string end = "End";
  std::string after;
  // The order of the records is the format itself, as nothing but the counts tells where a list
  // ends. A menu line is a label and an article number; a number of 0 means that a section
  // follows, with its name, its item count and its items.
  Bytes Build() const {
    Bytes out;
    AddText(out, "Title: " + title);
    AddNumber(out, articles);
    AddNumber(out, lineCount);
    AddText(out, "Line: Welcome");
    AddNumber(out, lineArticle);
    AddText(out, labelOfLine2);
    AddNumber(out, "0");
    AddText(out, "Name: Harbour Lights!");
    AddNumber(out, sectionCount);
    for (const std::string& n : {sectionArticle, std::string("2"), std::string("3")}) AddNumber(out, n);
    AddText(out, "Line: Tides");
    AddNumber(out, "0");
    AddText(out, "Name: Tides");
    AddNumber(out, "18");
    // Gives items 1 to 18 the articles 40 to 57, all within the count of 70.
    for (int n = 40; n < 58; n++) AddNumber(out, std::to_string(n));
    AddNumber(out, closingCount);
    AddText(out, "Text: " + closing);
    AddText(out, "Text: Issue 3 when the fog lifts.");
    AddText(out, end);
    // Added raw, with no length byte or line end, so that even one stray byte follows the end
    // record.
    out.insert(out.end(), after.begin(), after.end());
    return out;
  }
};

// Builds the string from the stored length rather than up to a zero byte, so a comparison covers
// the whole counted text.
std::string Text(const CountedString& s) { return std::string(reinterpret_cast<const char*>(s.chars), s.length); }

}  // namespace

TEST(IssueLayout, WithoutTheFileTheBuiltInLayoutStays) {
  ScratchDir dir;
  FreshMachine();
  EXPECT_EQ(EndCodeOf(LoadIssueLayout), -1);
  EXPECT_EQ(Text(Layout.title),
            "\x03Quillmar Issue #\x02"
            "1\x03 - Main Menu");
  // The title has 32 bytes, but its three control codes take up no cell: 16 for "Quillmar Issue
  // #", 1 for the digit and 12 for " - Main Menu" make 29.
  EXPECT_EQ(VisibleCells(Layout.title), 29);
  EXPECT_EQ(Layout.articleCount, 66);
  ASSERT_EQ(Layout.lineCount, 10);
  EXPECT_EQ(Layout.lines[0].article, 6);
  EXPECT_EQ(Layout.lines[9].article, 51);
  EXPECT_EQ(Text(Layout.lines[8].label), "Remember");
  // Section numbers start at 1 while the array starts at 0, hence the subtraction.
  EXPECT_EQ(Text(Layout.sections[Layout.lines[8].section - 1].name), "Remember!");
  // Outside a section's items there is no article: Interviews has 4.
  for (auto [section, item] : {std::pair{0, 1}, {8, 1}, {1, 0}, {1, 5}, {1, kSectionItems + 1}})
    EXPECT_EQ(SectionArticle(section, item), 0) << section << " " << item;
  EXPECT_EQ(SectionArticle(1, 4), 15);
  ASSERT_EQ(Layout.closingCount, 9);
  EXPECT_EQ(Text(Layout.closing[8]), "See you in Issue #2");
}

TEST(IssueLayout, ReadsTheFileAndNumbersItsSections) {
  ScratchDir dir;
  FreshMachine();
  WriteFile("quillmar.dt6", LayoutSource{}.Build());
  ASSERT_EQ(EndCodeOf(LoadIssueLayout), -1);
  EXPECT_EQ(Text(Layout.title),
            "\x03Lighthouse #\x02"
            "2");
  EXPECT_EQ(Layout.articleCount, 70);
  ASSERT_EQ(Layout.lineCount, 3);
  EXPECT_EQ(Layout.lines[0].article, 6);
  EXPECT_EQ(Layout.lines[1].section, 1);
  EXPECT_EQ(Layout.lines[2].section, 2);
  EXPECT_EQ(Text(Layout.lines[1].label), "Harbour Lights");
  EXPECT_EQ(Text(Layout.sections[0].name), "Harbour Lights!");
  EXPECT_EQ(SectionArticle(1, 1), 67);
  EXPECT_EQ(SectionArticle(1, 3), 3);
  EXPECT_EQ(SectionArticle(1, 4), 0);
  // The last of the 18 items: 40 + 17 = 57.
  EXPECT_EQ(SectionArticle(2, 18), 57);
  ASSERT_EQ(Layout.closingCount, 2);
  EXPECT_EQ(Text(Layout.closing[1]), "Issue 3 when the fog lifts.");
  // Another run in the same process starts from the built-in layout again.
  FreshMachine();
  EXPECT_EQ(Layout.articleCount, 66);
}

// Each case spoils one field of a layout that is otherwise valid, so the outcome hangs on that
// field alone. Several limits are tried from both sides, such as article 70 against 71 and 55
// cells against 56. The number 65606 is 65536 + 70, which would pass as 70 if it were cut to 16
// bits before the range check.
TEST(IssueLayout, AMalformedFileStopsWithARunTimeError) {
  struct Case {
    const char* what;
    std::function<void(LayoutSource&)> spoil;
    // The expected end code, where -1 means that the load returned without a stop.
    int code;
  } cases[] = {
      {"no articles", [](LayoutSource& s) { s.articles = "0"; }, 201},
      {"256 articles", [](LayoutSource& s) { s.articles = "256"; }, 201},
      {"a number that wraps to 70", [](LayoutSource& s) { s.articles = "65606"; }, 201},
      {"four digits", [](LayoutSource& s) { s.articles = "0070"; }, 201},
      {"three digits", [](LayoutSource& s) { s.articles = "070"; }, -1},
      {"a menu line's article past the count", [](LayoutSource& s) { s.lineArticle = "71"; }, 201},
      {"a menu line's last article", [](LayoutSource& s) { s.lineArticle = "70"; }, -1},
      {"eleven menu lines", [](LayoutSource& s) { s.lineCount = "11"; }, 201},
      {"an empty section", [](LayoutSource& s) { s.sectionCount = "0"; }, 201},
      {"24 items", [](LayoutSource& s) { s.sectionCount = "24"; }, 201},
      {"an article past the count", [](LayoutSource& s) { s.sectionArticle = "71"; }, 201},
      {"a negative article", [](LayoutSource& s) { s.sectionArticle = "-1"; }, 201},
      {"a word for a number", [](LayoutSource& s) { s.sectionArticle = "many"; }, 201},
      {"a blank before a number", [](LayoutSource& s) { s.sectionArticle = " 67"; }, 201},
      {"a wrong label", [](LayoutSource& s) { s.labelOfLine2 = "Lime: Harbour Lights"; }, 201},
      {"a title of 56 cells", [](LayoutSource& s) { s.title = "\x03" + std::string(56, 'T'); }, 201},
      {"a title of 55 cells and codes", [](LayoutSource& s) { s.title = "\x03\x04" + std::string(55, 'T'); }, -1},
      {"a label too wide", [](LayoutSource& s) { s.labelOfLine2 = "Line: " + std::string(48, 'L'); }, 201},
      {"a closing line of 81 bytes", [](LayoutSource& s) { s.closing = std::string(81, 'c'); }, 201},
      {"21 closing lines", [](LayoutSource& s) { s.closingCount = "21"; }, 201},
      {"fewer closing lines than said", [](LayoutSource& s) { s.closingCount = "3"; }, 201},
      {"no end line", [](LayoutSource& s) { s.end = "Text: more"; }, 201},
      {"bytes after the end", [](LayoutSource& s) { s.after = "x"; }, 201},
      {"an end-of-file byte after the end", [](LayoutSource& s) { s.after = "\x1a"; }, 201},
      {"cut short", [](LayoutSource& s) { s.lineCount = "9"; }, 201},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // A stop leaves the file open, as DOS would until the process ends.
    for (uint16_t handle = 5; handle < 20; handle++) DosClose(handle);
    // Brings back the built-in layout, so that the count of 66 checked below cannot be upset by an
    // earlier case that loaded 70 articles.
    FreshMachine();
    LayoutSource source;
    c.spoil(source);
    WriteFile("quillmar.dt6", source.Build());
    EXPECT_EQ(EndCodeOf(LoadIssueLayout), c.code) << c.what;
    // qmpack reads it with the same parser: a problem exactly where the reader stops.
    qmpack::LayoutText text;
    std::vector<std::string> problems;
    EXPECT_EQ(qmpack::ParseLayout(source.Build(), text, problems), c.code == -1) << c.what;
    // A failed file leaves the built-in layout, never half of the new one.
    if (c.code != -1) {
      // The article count comes second in the file, so a loader that stored values as it read them
      // would have overwritten the 66 before most of these faults were met.
      EXPECT_EQ(Layout.articleCount, 66) << c.what;
    }
  }
  ScratchDir dir;
  for (uint16_t handle = 5; handle < 20; handle++) DosClose(handle);
  FreshMachine();
  WriteFile("quillmar.dt6", {});
  EXPECT_EQ(EndCodeOf(LoadIssueLayout), 201) << "an empty file";
  // The empty file has to go first, since a folder cannot be created under a name that a file
  // still holds.
  std::filesystem::remove("quillmar.dt6");
  std::filesystem::create_directory("quillmar.dt6");
  EXPECT_EQ(EndCodeOf(LoadIssueLayout), 5) << "a folder in its place";
}

TEST(IssueLayout, TheIndexMustHoldTheLayoutsArticles) {
  // An index entry is four records: title, author and two numbers, here both n.
  auto entry = [](Bytes& out, int n) {
    AddText(out, "Title: Article " + std::to_string(n));
    AddText(out, "Author: Writer " + std::to_string(n));
    AddNumber(out, std::to_string(n));
    AddNumber(out, std::to_string(n));
  };
  struct Case {
    const char* what;
    int entries;
    // Cuts are counted in bytes from the end. The final "70" with its CR LF is 4 bytes, so
    // removing 2 takes just the line end, while removing 6 takes the whole last line and the line
    // end before it.
    std::function<void(Bytes&)> spoil;
    int code;
  } cases[] = {
      {"as many", 70, [](Bytes&) {}, -1},
      {"a last line without its line end", 70, [](Bytes& b) { b.resize(b.size() - 2); }, -1},
      {"5 of 70", 5, [](Bytes&) {}, 201},
      {"69 of 70", 69, [](Bytes&) {}, 201},
      {"the last without its end line", 70, [](Bytes& b) { b.resize(b.size() - 6); }, 201},
      {"the last cut in its title", 69,
       [](Bytes& b) {
         b.insert(b.end(), {20, 'x'});
       },
       201},
      {"71 of 70", 71, [](Bytes&) {}, 201},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (uint16_t handle = 5; handle < 20; handle++) DosClose(handle);
    FreshMachine();
    WriteFile("quillmar.dt6", LayoutSource{}.Build());
    Bytes index;
    for (int n = 1; n <= c.entries; n++) entry(index, n);
    c.spoil(index);
    WriteFile("quillmar.dt0", index);
    // The layout must be loaded first, because the index is held to its count of 70 and not to the
    // built-in 66.
    EXPECT_EQ(EndCodeOf([] {
                LoadIssueLayout();
                LoadArticleIndex();
              }),
              c.code)
        << c.what;
    if (c.code == -1) {
      // ArticleIndex is addressed by article number, so 70 is the last entry; checking it shows
      // that the reading got that far.
      EXPECT_EQ(Text(ArticleIndex[70].title), "Article 70") << c.what;
    }
  }
}
