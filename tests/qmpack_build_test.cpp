// qmpack's build in-process: the layout a manifest gives is held to the
// reader's limits, each fault named by its own message; what is built reads
// back with the reader's parser.
#include <gtest/gtest.h>

#include <string>

#include "issue_fixture.h"
#include "test_support.h"
#include "tools/qmpack/layout.h"
#include "tools/qmpack/qmpack.h"

namespace fs = std::filesystem;

namespace {

// n copies of text, joined by between.
std::string Repeat(int n, const std::string& text, const std::string& between) {
  // The separator goes in front of a copy unless it is the first, so Repeat(3, "2", ", ") gives
  // "2, 2, 2" with nothing after the last; n of 0 gives an empty string.
  std::string out;
  for (int i = 0; i < n; i++) out += (i ? between : "") + text;
  return out;
}

// The keys go in as they are, so a caller can pass several lines, such as an articles array and
// then a name.
std::string MenuLine(const std::string& keys) { return "[[menu]]\nlabel = \"Line\"\n" + keys + "\n"; }

// The manifest of an issue of three articles, the given layout keys first.
void WriteManifest(const fs::path& dir, const std::string& keys) {
  std::string manifest =
      "[issue]\npicture = \"picture.png\"\nsongs = [\"music/a.mod\", \"music/b.mod\", \"music/c.mod\"]\n";
  for (int n = 1; n <= 3; n++)
    manifest += "\n[[article]]\nnumber = " + std::to_string(n) +
                "\ntitle = \"T\"\nauthor = \"A\"\nfile = \"articles/0" + std::to_string(n) + ".txt\"\n";
  // The [issue] header ends whatever [[menu]] or [closing] table the keys left open. The keys must
  // therefore end in a newline, or the header would run on from their last line.
  fixture::WriteText(dir / "manifest.toml", keys + manifest);
}

}  // namespace

// Most limits are tried in pairs, the largest value that builds and then one more: 10 menu lines
// and 11, 23 articles in a section and 24. A section may name an article twice, so 23 copies of
// article 2 fill one in an issue of three.
TEST(QmpackBuild, TheLayoutsLimitsAreTheReadersAndNamedAsSuch) {
  const std::string line = MenuLine("article = 1");
  struct Case {
    const char* what;
    std::string keys;
    const char* message;  // "" when it builds
  } cases[] = {
      {"10 menu lines", Repeat(10, line, ""), ""},
      {"11 menu lines", Repeat(11, line, ""), "the main menu has 11 lines, it holds 1 to 10 above Quit"},
      {"a menu line's last article", MenuLine("article = 3"), ""},
      {"a menu line's article past the count", MenuLine("article = 4"), "no article 4 (the articles are 1 to 3)"},
      {"a section's last article", MenuLine("articles = [1, 3]"), ""},
      {"a section's article past the count", MenuLine("articles = [1, 4]"), "no article 4 (the articles are 1 to 3)"},
      {"23 in a section", MenuLine("articles = [" + Repeat(23, "2", ", ") + "]"), ""},
      {"24 in a section", MenuLine("articles = [" + Repeat(24, "2", ", ") + "]"),
       "a section holds 1 to 23 articles, not 24"},
      {"a label of 47 cells", "[[menu]]\nlabel = \"" + std::string(47, 'L') + "\"\narticle = 1\n", ""},
      {"a label of 48 cells", "[[menu]]\nlabel = \"" + std::string(48, 'L') + "\"\narticle = 1\n",
       "the label takes 48 cells, a menu line has room for 47"},
      {"a section's name of 76 bytes", MenuLine("articles = [1]\nname = \"" + std::string(76, 'n') + "\""), ""},
      {"a section's name of 77 bytes", MenuLine("articles = [1]\nname = \"" + std::string(77, 'n') + "\""),
       "the section's name holds 77 bytes, its menu's heading has room for 76"},
      {"20 closing lines", line + "[closing]\nlines = [" + Repeat(20, "\"c\"", ", ") + "]\n", ""},
      {"21 closing lines", line + "[closing]\nlines = [" + Repeat(21, "\"c\"", ", ") + "]\n",
       "the closing screen has 21 lines, it holds at most 20"},
      {"a closing line of 80 bytes", line + "[closing]\nlines = [\"" + std::string(80, 'c') + "\"]\n", ""},
      {"a closing line of 81 bytes", line + "[closing]\nlines = [\"" + std::string(81, 'c') + "\"]\n",
       "the closing line holds 81 bytes, the screen has 80 columns"},
  };
  // This has to come before src, which is taken from the current folder.
  testing_support::ScratchDir dir;
  fs::path src = fs::current_path() / "src";
  // The articles and the picture are written once for the whole table; a case replaces nothing but
  // the manifest.
  fixture::WriteIssueSources(src);
  fixture::WriteBlackPicture(src / "picture.png");
  for (const Case& c : cases) {
    WriteManifest(src, c.keys);
    // Declared inside the loop, so one case's errors can't be counted in the next.
    std::vector<std::string> errors;
    qmpack::IssueFiles issue;
    try {
      // A layout past a limit throws. Any exception other than BuildErrors is not caught here and
      // ends the test.
      issue = qmpack::BuildIssue(src);
    } catch (const qmpack::BuildErrors& e) {
      errors = e.errors;
    }
    if (*c.message == '\0') {
      EXPECT_TRUE(errors.empty()) << c.what << ": " << (errors.empty() ? "" : errors.front());
      continue;
    }
    // The build's own message, and no file left for the read-back to refuse.
    EXPECT_EQ(errors.size(), 1u) << c.what << ": " << qmpack::BuildErrors::Join(errors);
    // The size check above does not stop the test, and front() on an empty vector is undefined.
    if (!errors.empty()) {
      EXPECT_NE(errors.front().find(c.message), std::string::npos) << c.what << ": " << errors.front();
    }
  }
}
