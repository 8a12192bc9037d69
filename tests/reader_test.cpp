#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "program/content/article_index.h"
#include "program/content/line_record.h"
#include "program/reader/pager.h"
#include "program/reader/section_menu.h"
#include "test_support.h"
#include "backends/sim/sim_devices.h"

using testing_support::EndCodeOf;
using testing_support::FreshMachine;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

void FillIndex() {
  for (int n = 1; n <= kArticleCount; n++) {
    std::string title = "Title of article " + std::to_string(n);
    if (n == 7) title = std::string(60, 'T');                                            // cut to 50
    std::string author = n == 9 ? std::string(30, 'A') : "Author " + std::to_string(n);  // cut to 24
    ArticleIndex[n].title = MakeString(title.c_str());
    ArticleIndex[n].author = MakeString(author.c_str());
  }
}

std::string Record(const std::vector<unsigned char>& file, int n) {
  CountedString s{};
  s.length = 80;
  for (int i = 0; i < 80; i++) s.chars[i] = file[80 * n + i];
  ScrambleString(s);
  return std::string(reinterpret_cast<const char*>(s.chars), 80);
}

std::string Centred(const std::string& text) {
  CountedString s = MakeString(text.c_str());
  CentreLine(s);
  return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}

}  // namespace

TEST(SectionMenu, WritesTheHeaderRuleItemsAndEndLine) {
  struct Case {
    int section, items;
    const char* name;
    size_t bytes;
  } cases[] = {{5, 4, "Poems", 640},
               {2, 23, "Coding", 2160},
               {1, 4, "Interviews", 640},
               {6, 14, "Miscellaneous", 1440},
               {7, 4, "Remember!", 640}};
  for (const Case& c : cases) {
    ScratchDir dir;
    FreshMachine();
    FillIndex();
    BuildSectionMenu(static_cast<int16_t>(c.section), static_cast<int16_t>(c.items), MakeString(c.name));
    std::vector<unsigned char> file = ReadFile("~menu~.tmp");
    ASSERT_EQ(file.size(), c.bytes) << c.name;
    EXPECT_EQ(ArticleIndex[0].firstLine, 0);
    EXPECT_EQ(ArticleIndex[0].endLine, c.items + 3);
    EXPECT_EQ(MenuPage, 1);
    std::string name = c.name;
    EXPECT_EQ(Record(file, 0), Centred("\x03" + name));
    EXPECT_EQ(Record(file, 1), Centred("\x03" + std::string(name.size(), '\xCD')));
    EXPECT_EQ(Record(file, 2), std::string(79, ' ') + "\x04");
    for (int k = 1; k <= c.items; k++) {
      int a = SectionTable[c.section - 1][k - 1];
      std::string title =
          std::string(reinterpret_cast<const char*>(ArticleIndex[a].title.chars), ArticleIndex[a].title.length)
              .substr(0, 50);
      std::string author =
          std::string(reinterpret_cast<const char*>(ArticleIndex[a].author.chars), ArticleIndex[a].author.length)
              .substr(0, 24);
      std::string line = " " + title;
      line.resize(55, ' ');
      line += author;
      line.resize(80, ' ');
      EXPECT_EQ(Record(file, k + 2), line) << c.name << " item " << k;
    }
    EXPECT_EQ(Record(file, c.items + 3), std::string(80, ' '));
    EXPECT_FALSE(std::filesystem::exists("~menu~.$$$"));
  }
}

TEST(SectionMenu, ReplacesALinkInsteadOfWritingThroughIt) {
  ScratchDir dir;
  FreshMachine();
  FillIndex();
  WriteFile("target.txt", {'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink("target.txt", "~menu~.tmp"), 0);
  ASSERT_EQ(symlink("target.txt", "~menu~.$$$"), 0);
  BuildSectionMenu(5, 4, MakeString("Poems"));
  EXPECT_EQ(ReadFile("target.txt"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
  struct stat st;
  ASSERT_EQ(lstat("~menu~.tmp", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 640);
}

TEST(SectionMenu, AWriteProtectedDirectoryIsRunTimeError5) {
  ScratchDir dir;
  FreshMachine();
  FillIndex();
  sim::readOnlyDirectory = true;
  EXPECT_EQ(EndCodeOf([] { BuildSectionMenu(5, 4, MakeString("Poems")); }), 5);
  sim::readOnlyDirectory = false;
}
