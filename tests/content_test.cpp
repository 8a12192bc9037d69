/*
 * Checks the counted-string helpers, the reading of the article index and the section table. The
 * index tests build a file in memory with the same ScrambleString the loader has to undo, write it
 * to a scratch directory as quillmar.dt0, and read the results from the global ArticleIndex.
 * EndCodeOf gives -1 when the load returns normally, otherwise the code the program stopped with.
 */
#include <gtest/gtest.h>

#include <set>

#include "program/content/article_index.h"
#include "program/content/line_record.h"
#include "test_support.h"

using testing_support::EndCodeOf;
using testing_support::FreshMachine;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

CountedString Spaces(int n) {
  CountedString s{};
  PadToWidth(s, static_cast<int16_t>(n));
  return s;
}

int LeadingSpaces(const CountedString& s) {
  int n = 0;
  while (n < s.length && s.chars[n] == ' ') n++;
  return n;
}

}  // namespace

TEST(Scramble, IsItsOwnInverseAndKeyedByPositionOnly) {
  CountedString s = MakeString("Hello, world");
  CountedString original = s;
  ScrambleString(s);
  EXPECT_FALSE(SameString(s, original));
  // Each byte is XORed with the start value plus its position, so a second pass gives the text
  // back.
  EXPECT_EQ(s.chars[0], 'H' ^ kScrambleStart);
  // The cast keeps the key within a byte when start plus position passes 255.
  EXPECT_EQ(s.chars[11], 'd' ^ static_cast<uint8_t>(kScrambleStart + 11));
  ScrambleString(s);
  EXPECT_TRUE(SameString(s, original));

  CountedString empty{};
  ScrambleString(empty);
  EXPECT_EQ(empty.length, 0);
}

TEST(Scramble, EightySpacesBecomeEightyDifferentBytes) {
  CountedString s = Spaces(80);
  ScrambleString(s);
  std::set<uint8_t> bytes(s.chars, s.chars + 80);
  // The key goes up by one for each position, so equal characters do not repeat within 80 cells.
  EXPECT_EQ(bytes.size(), 80u);
}

TEST(PadToWidth, GrowsOnlyShortStringsAndStopsAt255) {
  struct Case {
    int width;
    // A width below the length, even a negative one, leaves the text uncut; 300 ends at 255.
    int expected;
  } cases[] = {{3, 5}, {-1, 5}, {5, 5}, {80, 80}, {300, 255}};
  for (const Case& c : cases) {
    CountedString s = MakeString("abcde");
    PadToWidth(s, static_cast<int16_t>(c.width));
    EXPECT_EQ(s.length, c.expected) << "width " << c.width;
    for (int i = 5; i < s.length; i++) EXPECT_EQ(s.chars[i], ' ');
  }
}

TEST(CentreLine, MatchesTheCentringTable) {
  // The lead is (79 - length) / 2 rounded down and not below 0: length 29 gives 25, length 30
  // gives 24. The result is then filled to 80 cells, while a longer line keeps its length.
  struct Case {
    int length, lead, resultLength;
  } cases[] = {{0, 39, 80}, {1, 39, 80}, {2, 38, 80}, {3, 38, 80}, {29, 25, 80}, {30, 24, 80}, {76, 1, 80},
               {77, 1, 80}, {78, 0, 80}, {79, 0, 80}, {80, 0, 80}, {81, 0, 81},  {100, 0, 100}};
  for (const Case& c : cases) {
    CountedString s{};
    for (int i = 0; i < c.length; i++) AppendChar(s, 'x');
    CentreLine(s);
    EXPECT_EQ(s.length, c.resultLength) << "L=" << c.length;
    if (c.length > 0) {
      EXPECT_EQ(LeadingSpaces(s), c.lead) << "L=" << c.length;
    } else {
      // An empty line is spaces throughout, so the count runs to the end and the lead of 39 cannot
      // be told apart.
      EXPECT_EQ(LeadingSpaces(s), 80);
    }
  }
}

TEST(CentreLine, CountsAFontCodeAsACharacter) {
  CountedString s{};
  AppendChar(s, 3);
  AppendString(s, MakeString("0123456789"));
  CentreLine(s);
  // The code and ten digits make 11 characters: (79 - 11) / 2 = 34.
  EXPECT_EQ(LeadingSpaces(s), 34);
  EXPECT_EQ(s.chars[34], 3);
  EXPECT_EQ(s.chars[35], '0');  // cell 35 when the code takes no cell
}

namespace {

// One index entry as the magazine's files hold it.
void AddLine(std::vector<unsigned char>& out, const std::string& text) {
  CountedString s = MakeString(text.c_str());
  ScrambleString(s);
  out.push_back(s.length);
  out.insert(out.end(), s.chars, s.chars + s.length);
  out.push_back(13);
  out.push_back(10);
}

// Numbers are plain text lines, with neither a length byte nor scrambling.
void AddNumber(std::vector<unsigned char>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(13);
  out.push_back(10);
}

// Entries are numbered from 1, to match the places they take in ArticleIndex.
std::vector<unsigned char> Index(int count, const std::function<void(int, std::vector<unsigned char>&)>& entry) {
  std::vector<unsigned char> out;
  for (int n = 1; n <= count; n++) entry(n, out);
  return out;
}

// Article n runs from line n * 10 to n * 10 + 9, so a value read into the wrong entry or field
// shows at once.
void PlainEntry(int n, std::vector<unsigned char>& out) {
  AddLine(out, "Title: Article " + std::to_string(n));
  AddLine(out, "Author: Writer " + std::to_string(n));
  AddNumber(out, std::to_string(n * 10));
  AddNumber(out, std::to_string(n * 10 + 9));
}

std::string Text(const CountedString& s) { return std::string(reinterpret_cast<const char*>(s.chars), s.length); }

}  // namespace

TEST(ArticleIndex, ReadsSixtySixEntries) {
  ScratchDir dir;
  FreshMachine();
  WriteFile("quillmar.dt0", Index(66, PlainEntry));
  EXPECT_EQ(EndCodeOf(LoadArticleIndex), -1);
  EXPECT_EQ(Text(ArticleIndex[1].title), "Article 1");
  EXPECT_EQ(Text(ArticleIndex[66].author), "Writer 66");
  EXPECT_EQ(ArticleIndex[66].firstLine, 660);
  EXPECT_EQ(ArticleIndex[66].endLine, 669);
  // The file's first entry goes to place 1; place 0 stays zero.
  EXPECT_EQ(ArticleIndex[0].endLine, 0);
}

// A length byte can equal a line-end character, so the loader has to read the text by its count
// and not look for the end of the line. The fourth entry, a plain one, shows that the reading is
// still in step after the odd ones.
TEST(ArticleIndex, OddLengthBytesShortLabelsAndNumberLines) {
  ScratchDir dir;
  FreshMachine();
  auto entry = [](int n, std::vector<unsigned char>& out) {
    if (n == 1) {
      AddLine(out, "Title: abcdef");  // length 13: a carriage return as the length byte
      AddLine(out, "Author:");        // 7 bytes, shorter than the label
      AddNumber(out, "   \t 42 trailing words");
      AddNumber(out, "+43");
    } else if (n == 2) {
      AddLine(out, "Title: abc");                 // length 10: a line feed as the length byte
      AddLine(out, "Author: abcdefghijklmnopq");  // length 26: the end-of-file byte
      AddNumber(out, "-7");
      AddNumber(out, "70000");  // keeps its low 16 bits
    } else if (n == 3) {
      AddLine(out, "Title:");
      out.push_back(0);  // an empty author line
      out.push_back(13);
      out.push_back(10);
      AddNumber(out, "5");
      AddNumber(out, "6");
    } else {
      PlainEntry(n, out);
    }
  };
  WriteFile("quillmar.dt0", Index(66, entry));
  EXPECT_EQ(EndCodeOf(LoadArticleIndex), -1);
  EXPECT_EQ(Text(ArticleIndex[1].title), "abcdef");
  // The line is shorter than the label with its space, which leaves an empty author.
  EXPECT_EQ(Text(ArticleIndex[1].author), "");
  // Blanks and tabs before the number are skipped, and the words after the next blank are ignored.
  EXPECT_EQ(ArticleIndex[1].firstLine, 42);
  EXPECT_EQ(ArticleIndex[1].endLine, 43);
  EXPECT_EQ(Text(ArticleIndex[2].title), "abc");
  EXPECT_EQ(Text(ArticleIndex[2].author), "abcdefghijklmnopq");
  EXPECT_EQ(ArticleIndex[2].firstLine, -7);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(ArticleIndex[2].endLine, static_cast<int16_t>(70000 & 0xFFFF));
  EXPECT_EQ(Text(ArticleIndex[3].title), "");
  EXPECT_EQ(Text(ArticleIndex[3].author), "");
  EXPECT_EQ(ArticleIndex[3].endLine, 6);
  EXPECT_EQ(Text(ArticleIndex[4].title), "Article 4");
}

TEST(ArticleIndex, FailuresStopWithTheirRunTimeErrors) {
  struct Case {
    const char* what;
    int code;
    std::function<void()> setup;
  } cases[] = {
      {"missing file", 2, [] {}},
      {"a number that does not convert", 106,
       [] {
         WriteFile("quillmar.dt0", Index(66, [](int n, std::vector<unsigned char>& out) {
                     if (n != 5) return PlainEntry(n, out);
                     AddLine(out, "Title: x");
                     AddLine(out, "Author: y");
                     // A letter directly after the digits is an error, unlike the words set off by
                     // a blank in the test above.
                     AddNumber(out, "12x");
                     AddNumber(out, "13");
                   }));
       }},
      {"a sign without digits", 106,
       [] {
         // One entry is enough: the load stops at the lone sign, before the early end of the file
         // could matter.
         WriteFile("quillmar.dt0", Index(1, [](int, std::vector<unsigned char>& out) {
                     AddLine(out, "Title: x");
                     AddLine(out, "Author: y");
                     AddNumber(out, "-");
                   }));
       }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    FreshMachine();
    c.setup();
    EXPECT_EQ(EndCodeOf(LoadArticleIndex), c.code) << c.what;
  }
}

TEST(ArticleIndex, AnEarlyEndOfFileIsNotAnError) {
  ScratchDir dir;
  FreshMachine();
  WriteFile("quillmar.dt0", Index(10, PlainEntry));
  EXPECT_EQ(EndCodeOf(LoadArticleIndex), -1);
  EXPECT_EQ(Text(ArticleIndex[10].title), "Article 10");
  // Entries 11 to 66 are not in the file and read as zero.
  EXPECT_EQ(ArticleIndex[11].firstLine, 0);
  EXPECT_EQ(ArticleIndex[66].endLine, 0);
}

TEST(SectionTable, CoversEveryArticleOnceWithTheThreeDirectOnes) {
  // The sections hold 63 articles; with the three that belong to no section, seeded below, that
  // makes 66.
  const int counts[kSectionCount] = {4, 23, 7, 7, 4, 14, 4};
  // A multiset keeps duplicates, so an article listed twice counts 2 and fails, as a missing one
  // does with 0.
  std::multiset<int> seen = {6, 50, 51};
  for (int s = 0; s < kSectionCount; s++)
    for (int k = 0; k < kSectionItems; k++) {
      if (k < counts[s]) {
        seen.insert(SectionTable[s][k]);
      } else {
        // Places after a section's last article must hold 0.
        EXPECT_EQ(SectionTable[s][k], 0);
      }
    }
  for (int a = 1; a <= kArticleCount; a++) EXPECT_EQ(seen.count(a), 1u) << a;
  EXPECT_EQ(SectionTable[1][20], 22);
  // The last of the 23 places used in this section.
  EXPECT_EQ(SectionTable[1][22], 66);
}
