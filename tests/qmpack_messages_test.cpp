// qmpack's messages as an editor meets them: every fault of a line named,
// a character that recurs in a file named once with its count, bytes of a
// damaged file shown as markup and cut short, closing lines kept to what
// the text screen shows, and the smaller slips (an empty label, OUT the
// source folder, both article and articles, a source folder given where an
// issue is wanted, a missing picture or song) named with their places.
#include <gtest/gtest.h>

#include <algorithm>

#include "issue_fixture.h"
#include "test_support.h"
#include "tools/qmpack/layout.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunQmpack;
using testing_support::ToolRun;

namespace {

class QmpackMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qmpack-messages-XXXXXX";
    root_ = mkdtemp(pattern);
    src_ = root_ / "src";
    out_ = root_ / "out";
  }
  void TearDown() override { fs::remove_all(root_); }
  ToolRun Build(const std::string& options = "") const {
    return RunQmpack("build " + options + (options.empty() ? "" : " ") + src_.string() + " " + out_.string());
  }
  fs::path root_, src_, out_;
};

const char kOneLine[] = "[[menu]]\nlabel = \"All\"\narticles = [1, 2, 3]\n";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The line of the manifest under dir on which text first stands (from 1).
int LineOf(const fs::path& dir, const std::string& text) {
  std::vector<unsigned char> bytes = ReadFile((dir / "manifest.toml").string());
  std::string manifest(bytes.begin(), bytes.end());
  size_t at = manifest.find(text);
  return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(manifest.begin(), manifest.begin() + at, '\n'));
}

}  // namespace

TEST_F(QmpackMessages, EveryFaultOfALineIsNamedAndARecurringCharacterOnce) {
  fixture::WriteSmallIssue(src_,
                           {"a \u2603 b {9} " + std::string(90, 'x') + "\n",
                            "\u2603 one\n\u2603 two \u2603\nthree \u2603 \u2603\n", "plain\n"},
                           "title = \"Faults\"", kOneLine);
  ToolRun build = Build();
  EXPECT_EQ(build.exitCode, 1) << build.output;
  std::string one = (src_ / "articles/01.txt").string(), two = (src_ / "articles/02.txt").string();
  for (const std::string& message :
       {one + ":1:3: character \u2603 (U+2603) is not in code page 437",
        one + ":1:7: unknown markup \"{9}\" (use {1} to {7}, {xHH} or {{ for a brace)", one + ":1: the line holds ",
        two + ":1:1: character \u2603 (U+2603) is not in code page 437"})
    EXPECT_NE(build.output.find(message), std::string::npos) << message << "\n" << build.output;
  EXPECT_EQ(Count(build.output, two + ":"), 1u) << build.output;
  EXPECT_NE(build.output.find("(5 times in this file, first here)"), std::string::npos) << build.output;
}

TEST_F(QmpackMessages, AFileThatIsNotUtf8IsOneMessage) {
  fixture::WriteSmallIssue(src_, {"caf\xE9 au lait\nna\xEFve\n", "ok\n", "ok\n"}, "title = \"Latin\"", kOneLine);
  ToolRun build = Build();
  EXPECT_EQ(build.exitCode, 1) << build.output;
  std::string one = (src_ / "articles/01.txt").string();
  EXPECT_NE(build.output.find(one + ":1:4: not UTF-8: save it as UTF-8, or say encoding = \"cp437\""),
            std::string::npos)
      << build.output;
  EXPECT_EQ(Count(build.output, one), 1u) << build.output;
}

TEST_F(QmpackMessages, ClosingLinesAreTextModeWithoutFontCodes) {
  for (const char* line : {"{5}SEE YOU{7}", "Bell{x07}"}) {
    SCOPED_TRACE(line);
    fs::remove_all(src_);
    fixture::WriteSmallIssue(src_, {"a\n", "b\n", "c\n"}, "title = \"Closing\"",
                             std::string(kOneLine) + "[closing]\nlines = [\"" + line + "\"]\n");
    ToolRun build = Build();
    EXPECT_EQ(build.exitCode, 1) << build.output;
    size_t at = build.output.find("manifest.toml:" + std::to_string(LineOf(src_, line)) + ":");
    ASSERT_NE(at, std::string::npos) << build.output;
    EXPECT_NE(build.output.find(": the closing screen is text mode", at), std::string::npos) << build.output;
    EXPECT_FALSE(fs::exists(out_));
  }
  // A built issue whose closing line holds a font code (as qmpack once
  // let through): check says what the text screen makes of it.
  fs::remove_all(src_);
  fixture::WriteSmallIssue(src_, {"a\n", "b\n", "c\n"}, "title = \"Closing\"",
                           std::string(kOneLine) + "[closing]\nlines = [\"SEE YOU\"]\n");
  ASSERT_EQ(Build().exitCode, 0);
  qmpack::LayoutText layout;
  std::vector<std::string> problems;
  std::vector<unsigned char> file = ReadFile((out_ / "quillmar.dt6").string());
  ASSERT_TRUE(qmpack::ParseLayout(file, layout, problems));
  layout.closing[0] = {5, 'S', 'E', 'E', 7};
  testing_support::WriteFile((out_ / "quillmar.dt6").string(), qmpack::LayoutFile(layout));
  ToolRun check = RunQmpack("check " + out_.string());
  EXPECT_NE(check.output.find("warning: quillmar.dt6: closing line 1 \"{x05}SEE{x07}\" holds a byte below 32"),
            std::string::npos)
      << check.output;
}

TEST_F(QmpackMessages, BytesOfADamagedFileAreShownAsMarkupAndCutShort) {
  fixture::WriteSmallIssue(src_, {"a\n", "b\n", "c\n"}, "title = \"Damaged\"", kOneLine);
  ASSERT_EQ(Build().exitCode, 0);
  const std::string hostile = "\x1B]0;owned\x07\x1B[2J" + std::string(12000, '9');
  // The layout's article count, then (built anew) the index's first number.
  std::vector<unsigned char> layout = ReadFile((out_ / "quillmar.dt6").string());
  std::string text(layout.begin(), layout.end());
  size_t count = text.find("\r\n") + 2;
  text.replace(count, text.find("\r\n", count) - count, hostile);
  fixture::WriteText(out_ / "quillmar.dt6", text);
  ToolRun layoutCheck = RunQmpack("check " + out_.string());
  ASSERT_EQ(Build().exitCode, 0);
  std::vector<unsigned char> index = ReadFile((out_ / "quillmar.dt0").string());
  std::string entry(index.begin(), index.end());
  size_t number = entry.find("\r\n", entry.find("\r\n") + 2) + 2;
  entry.replace(number, entry.find("\r\n", number) - number, hostile);
  fixture::WriteText(out_ / "quillmar.dt0", entry);
  ToolRun indexCheck = RunQmpack("check " + out_.string());
  for (const ToolRun& check : {layoutCheck, indexCheck}) {
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_EQ(check.output.find_first_of("\x1B\x07"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("\"{x1B}]0;owned{x07}{x1B}[2J999"), std::string::npos) << check.output;
    EXPECT_LT(check.output.size(), 2000u) << check.output;
  }
}

TEST_F(QmpackMessages, TheSmallerSlipsAreNamedWithTheirPlaces) {
  // An empty label: a line nobody sees that a click still opens.
  fixture::WriteSmallIssue(src_, {"a\n", "b\n", "c\n"}, "title = \"Slips\"",
                           "[[menu]]\nlabel = \"{4}\"\narticle = 1\n[[menu]]\nlabel = \"Rest\"\narticles = [2, 3]\n");
  ToolRun build = Build();
  EXPECT_EQ(build.exitCode, 0) << build.output;
  EXPECT_NE(build.output.find("manifest.toml:" + std::to_string(LineOf(src_, "label = \"{4}\"")) +
                              ":9: the label shows nothing"),
            std::string::npos)
      << build.output;

  // The output folder is the source folder.
  ToolRun onto = RunQmpack("build " + src_.string() + " " + src_.string() + "/.");
  EXPECT_EQ(onto.exitCode, 1) << onto.output;
  EXPECT_NE(onto.output.find("OUT is the source folder"), std::string::npos) << onto.output;
  EXPECT_TRUE(fs::exists(src_ / "articles/01.txt"));

  // A source folder where an issue is wanted.
  for (const char* command : {"export", "site", "extract"}) {
    ToolRun run = RunQmpack(std::string(command) + " " + src_.string() + " " + (root_ / command).string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("a source folder: build it first (qmpack build " + src_.string() + " OUT)"),
              std::string::npos)
        << command << ": " << run.output;
  }

  // Both article and articles: one error for it, and no article said to be
  // out of reach because of it.
  fs::remove_all(src_);
  fixture::WriteSmallIssue(src_, {"a\n", "b\n", "c\n"}, "title = \"Slips\"",
                           "[[menu]]\nlabel = \"Both\"\narticle = 1\narticles = [2, 3]\n");
  build = Build();
  EXPECT_EQ(build.exitCode, 1) << build.output;
  EXPECT_NE(build.output.find("manifest.toml:5:1: a menu line opens one article (article = N) or a section "
                              "(articles = [...]), not both"),
            std::string::npos)
      << build.output;
  EXPECT_EQ(build.output.find("nobody can reach"), std::string::npos) << build.output;

  // A missing picture and a missing song, named by their manifest lines.
  fs::remove(src_ / "picture.png");
  fs::remove(src_ / "music/tune.mod");
  build = Build();
  EXPECT_NE(build.output.find("manifest.toml:2:11: the picture " + (src_ / "picture.png").string() + " is missing"),
            std::string::npos)
      << build.output;
  EXPECT_NE(build.output.find("manifest.toml:3:10: song 1 " + (src_ / "music/tune.mod").string() + " is missing"),
            std::string::npos)
      << build.output;
}
