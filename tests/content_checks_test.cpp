// The house style of `qmpack check --style`: broken-off lines, lines copied
// from one article to another, sentences said twice, each by file and line;
// the sample issue passing them; and check without --style passing what
// build accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "issue_fixture.h"
#include "test_support.h"
#include "tools/qmpack/content_checks.h"

using qmpack::ArticleText;
using testing_support::RunQmpack;
using testing_support::ToolRun;
namespace fs = std::filesystem;

namespace {

// The checker gets the whole list in one call, since a repeated line can only be found by
// comparing articles with each other. It appends its findings to the vector it is given, so each
// call here starts from an empty one.
std::vector<std::string> Problems(const std::vector<ArticleText>& articles) {
  std::vector<std::string> problems;
  qmpack::CheckArticleTexts(articles, problems);
  return problems;
}

// Seventy characters with no full stop: a case adds "." for a finished line, or " and then" for
// one cut off mid-sentence.
const std::string kLong = "This line of the paragraph runs on for most of the width of the screen";

}  // namespace

// An article of the given lines in file, numbered from 1.
ArticleText Article(const std::string& file, std::vector<std::string> lines) {
  ArticleText a{file, {}, std::move(lines)};
  // Each line needs its own number, at the same index. The loop reads a.lines because the
  // parameter has already been moved from.
  for (size_t i = 0; i < a.lines.size(); i++) a.numbers.push_back(static_cast<long>(i + 1));
  return a;
}

TEST(ContentChecks, FindTheFaultsAnEditLeaves) {
  struct Case {
    const char* what;
    std::vector<ArticleText> articles;
    std::vector<std::string> expected;  // each problem, in part
  };
  const std::vector<Case> cases = {
      {"a sentence cut off before a blank line",
       {Article("one.txt", {kLong + " and then", "", "Next paragraph."})},
       {"one.txt:1: the line ends mid-sentence before a blank line"}},
      {"a line broken off early in its paragraph",
       {Article("two.txt", {kLong + ".", "A short line that stops", kLong + " again.", ""})},
       {"two.txt:2: the line breaks off early inside its paragraph"}},
      {"the same line in two articles",
       {Article("three.txt", {"one two three four five six seven eight", ""}),
        Article("four.txt", {"One two three, four five six seven eight", "and the sentence goes on from there.", ""})},
       {"four.txt:1: the same line as three.txt:1"}},
      {"a sentence said twice, across lines",
       {Article("five.txt", {"The music fades out when you quit the reader. Then", "the screen goes dark.", "",
                             "Once more. The music fades out when you", "quit the reader."})},
       {"five.txt:4: a sentence said before, at five.txt:1"}},
      {"headings, bylines, verse, tables, colons and short sentences pass",
       {Article("six.txt", {"{1}A heading that has no full stop at its end at all here{7}", "",
                            "{3}by Someone, who writes bylines without a stop at the end{7}", "",
                            "     an indented line of verse that ends without a stop", "",
                            "\xE2\x94\x82 a table row with enough words to count as a line \xE2\x94\x82",
                            "\xE2\x94\x82 a table row with enough words to count as a line \xE2\x94\x82", "",
                            "Here is the rule, and it is set on a line of its own below:", kLong + ".", "",
                            "Thank you. Thank you.", ""})},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = Problems(c.articles);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    // The sizes must agree before the loop below indexes both vectors; a mismatch ends the test
    // here and prints every finding.
    ASSERT_EQ(problems.size(), c.expected.size()) << all;
    // Findings are compared as whole strings and in order.
    for (size_t i = 0; i < problems.size(); i++) EXPECT_EQ(problems[i], c.expected[i]);
  }
}

TEST(SampleIssue, PassesQmpackCheck) {
  // Starts at a value other than 0, so an exit code that was never filled in cannot pass for
  // success.
  int code = -1;
  // Error output is merged in, so a failed expectation shows the tool's messages too.
  const std::string output = testing_support::CommandOutput(
      std::string(QM_BINARY_DIR) + "/qmpack check --style " + QM_BINARY_DIR + "/issue 2>&1", code);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("\nok\n"), std::string::npos) << output;
}

// The house style is asked for: check without --style reports what build
// reports and passes what build accepts; with it, each finding names the
// article's file and line.
TEST(ContentChecks, RunOnlyWithStyleAndNameTheFileAndLine) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/qmpack-style-XXXXXX";
  const fs::path root = mkdtemp(pattern), src = root / "src", out = root / "out";
  const std::string sidebar = "Subscribe to the Review at the harbour office, twelve issues a year.";
  fixture::WriteSmallIssue(src,
                           {"{5}ONE{7}\n" + sidebar + "\n", "{5}TWO{7}\n" + sidebar + "\n", kLong + " and\n\nEnd.\n"},
                           "title = \"Style\"", "[[menu]]\nlabel = \"All\"\narticles = [1, 2, 3]\n");
  ASSERT_EQ(RunQmpack("build " + src.string() + " " + out.string()).exitCode, 0);
  // The source folder and the built issue must give the same verdicts: exit code 0 without
  // --style, 1 with it.
  for (const fs::path& issue : {src, out}) {
    SCOPED_TRACE(issue);
    ToolRun plain = RunQmpack("check " + issue.string());
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_NE(plain.output.find("\nok\n"), std::string::npos) << plain.output;
    ToolRun style = RunQmpack("check --style " + issue.string());
    EXPECT_EQ(style.exitCode, 1) << style.output;
    // Findings must not fall back on an article's number.
    EXPECT_EQ(style.output.find("article 2"), std::string::npos) << style.output;
  }
  const std::string two = (src / "articles/02.txt").string(), one = (src / "articles/01.txt").string();
  ToolRun style = RunQmpack("check --style " + src.string());
  EXPECT_NE(style.output.find("style: " + two + ":2: the same line as " + one + ":2"), std::string::npos)
      << style.output;
  EXPECT_NE(style.output.find("style: " + (src / "articles/03.txt").string() +
                              ":1: the line ends mid-sentence before a blank line"),
            std::string::npos)
      << style.output;
  // A built issue's lines are named by their records.
  style = RunQmpack("check --style " + out.string());
  // Records count on through the articles: the first article's two lines are 1 and 2, the second's
  // 3 and 4, so its sidebar is record 4 and the earlier one record 2.
  EXPECT_NE(style.output.find("style: quillmar.dt2:4: the same line as quillmar.dt2:2"), std::string::npos)
      << style.output;
  fs::remove_all(root);
}
