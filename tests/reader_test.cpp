#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "program/content/article_index.h"
#include "program/content/line_record.h"
#include "program/graphics/video_surface.h"
#include "program/reader/page.h"
#include "program/reader/pager.h"
#include "program/reader/section_menu.h"
#include "test_support.h"
#include "backends/common/text_record.h"
#include "backends/sim/sim_devices.h"

using testing_support::EndCodeOf;
using testing_support::FillIndex;
using testing_support::FreshMachine;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// Unscrambles record n by running ScrambleString over it again; record 3, the first item, starts
// at byte 240. There is no bounds check, so the caller must know that the file holds n + 1
// records.
std::string Record(const std::vector<unsigned char>& file, int n) {
  CountedString s{};
  s.length = 80;
  for (int i = 0; i < 80; i++) s.chars[i] = file[80 * n + i];
  ScrambleString(s);
  return std::string(reinterpret_cast<const char*>(s.chars), 80);
}

}  // namespace

TEST(SectionMenu, WritesTheHeaderRuleItemsAndEndLine) {
  // The name and its rule centred (lead blanks 39 - length / 2, the font code
  // counted), then one line a blank and font code 4 at the end, then one
  // record an item: title from column 2 (cut at 50), author from column 56
  // (cut at 24); a blank record last.
  struct Case {
    int section;
    const char* name;
    // For "Poems" the font code makes the length 6, so 39 - 6 / 2 = 36.
    int lead;
    // In menu order, which is not always ascending: in Coding 22 follows 55.
    std::vector<int> articles;
    // Four records besides the items, 80 bytes each: Poems gives (4 + 4) * 80 = 640.
    size_t bytes;
  };
  const Case cases[] = {
      {5, "Poems", 36, {12, 58, 61, 63}, 640},
      {2,
       "Coding",
       36,
       {2, 3, 4, 14, 20, 21, 25, 26, 29, 30, 31, 34, 38, 39, 43, 44, 45, 52, 53, 55, 22, 54, 66},
       2160},
      {1, "Interviews", 34, {7, 9, 11, 15}, 640},
      {6, "Miscellaneous", 32, {1, 5, 10, 13, 18, 24, 36, 41, 47, 57, 49, 60, 62, 65}, 1440},
      {7, "Remember!", 34, {16, 17, 19, 64}, 640},
  };
  auto padded = [](std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    FreshMachine();
    FillIndex();
    int items = static_cast<int>(c.articles.size());
    BuildSectionMenu(static_cast<int16_t>(c.section), static_cast<int16_t>(items), MakeString(c.name));
    std::vector<unsigned char> file = ReadFile("~menu~.tmp");
    // Must stop the test on a mismatch, since Record would read past the end of a shorter file.
    ASSERT_EQ(file.size(), c.bytes);
    EXPECT_EQ(ArticleIndex[0].firstLine, 0);
    EXPECT_EQ(ArticleIndex[0].endLine, items + 3);
    EXPECT_EQ(MenuPage, 1);
    std::string name = c.name;
    std::string lead(static_cast<size_t>(c.lead), ' ');
    EXPECT_EQ(Record(file, 0), padded(lead + "\x03" + name, 80));
    EXPECT_EQ(Record(file, 1), padded(lead + "\x03" + std::string(name.size(), '\xCD'), 80));
    EXPECT_EQ(Record(file, 2), std::string(79, ' ') + "\x04");
    for (int k = 1; k <= items; k++) {
      int a = c.articles[static_cast<size_t>(k - 1)];
      // Articles 7 and 9 fill their fields: 50 letters end at column 51, leaving four blanks
      // before the author.
      std::string title = a == 7 ? std::string(50, 'T') : "Title of article " + std::to_string(a);
      std::string author = a == 9 ? std::string(24, 'A') : "Author " + std::to_string(a);
      EXPECT_EQ(Record(file, k + 2), padded(padded(" " + title, 55) + author, 80)) << "item " << k;
    }
    EXPECT_EQ(Record(file, items + 3), std::string(80, ' '));
    EXPECT_FALSE(std::filesystem::exists("~menu~.$$$"));
  }
}

// Links on Windows need a privilege a test cannot count on.
#ifndef _WIN32
TEST(SectionMenu, ReplacesALinkInsteadOfWritingThroughIt) {
  ScratchDir dir;
  FreshMachine();
  FillIndex();
  WriteFile("target.txt", {'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink("target.txt", "~menu~.tmp"), 0);
  // Both names point at the target, so writing through either would change it.
  ASSERT_EQ(symlink("target.txt", "~menu~.$$$"), 0);
  BuildSectionMenu(5, 4, MakeString("Poems"));
  EXPECT_EQ(ReadFile("target.txt"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
  struct stat st;
  // lstat looks at the name itself; stat would follow a remaining link and report a regular file.
  ASSERT_EQ(lstat("~menu~.tmp", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 640);
}
#endif

TEST(SectionMenu, AWriteProtectedDirectoryIsRunTimeError5) {
  ScratchDir dir;
  FreshMachine();
  FillIndex();
  sim::readOnlyDirectory = true;
  EXPECT_EQ(EndCodeOf([] { BuildSectionMenu(5, 4, MakeString("Poems")); }), 5);
  // The flag is global and would outlast this test.
  sim::readOnlyDirectory = false;
}

// The progress bar in 32-bit arithmetic: past line 420 of an article,
// (offset + last) x 78 no longer fits 16 bits, where the bar of the page at
// offset 450 would come out negative, that is empty.
TEST(Page, TheProgressBarFitsAnArticleOfAnyLength) {
  struct Case {
    int16_t offset;
    size_t cells;  // (offset + 17) x 78 / 999
  } cases[] = {{0, 1}, {400, 32}, {450, 36}, {982, 78}};
  for (const Case& c : cases) {
    ScratchDir dir;
    FreshMachine();
    SetupVideo();
    WriteFile("quillmar.dt2", std::vector<unsigned char>(1000 * 80, ' '));
    ArticleIndex[1].firstLine = 0;
    ArticleIndex[1].endLine = 999;
    RenderPage(1, c.offset, 17, 999, 7, false, MakeString("quillmar.dt2"));
    std::string row = pc::TextRowUtf8(24);
    size_t cells = 0;
    for (size_t at = row.find("\u2580"); at != std::string::npos; at = row.find("\u2580", at + 1)) cells++;
    EXPECT_EQ(cells, c.cells) << "offset " << c.offset << ": " << row;
  }
}
