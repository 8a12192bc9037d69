// The editor's checks of `qmpack check`: broken-off lines, lines copied from
// one article to another, sentences said twice; and the sample issue passing
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tools/qmpack/content_checks.h"

using qmpack::ArticleText;

namespace {

// Runs the checks on made-up articles with a fresh list, so each case sees only its own problems.
std::vector<std::string> Problems(const std::vector<ArticleText>& articles) {
  std::vector<std::string> problems;
  qmpack::CheckArticleTexts(articles, problems);
  return problems;
}

// Seventy characters with no stop at the end, so each case chooses the ending: a full stop closes
// the sentence, " and then" leaves it open.
const std::string kLong = "This line of the paragraph runs on for most of the width of the screen";

}  // namespace

TEST(ContentChecks, FindTheFaultsAnEditLeaves) {
  struct Case {
    const char* what;
    std::vector<ArticleText> articles;
    std::vector<std::string> expected;  // each problem, in part
  };
  const std::vector<Case> cases = {
      {"a sentence cut off before a blank line",
       {{1, "One", {kLong + " and then", "", "Next paragraph."}}},
       {"article 1 \"One\" line 1: the line ends mid-sentence before a blank line"}},
      {"a line broken off early in its paragraph",
       {{2, "Two", {kLong + ".", "A short line that stops", kLong + " again.", ""}}},
       {"article 2 \"Two\" line 2: the line breaks off early inside its paragraph"}},
      {"the same line in two articles",
       {{3, "Three", {"one two three four five six seven eight", ""}},
        {4, "Four", {"One two three, four five six seven eight", "and the sentence goes on from there.", ""}}},
       {"article 4 \"Four\" line 1: the same line as article 3 \"Three\" line 1"}},
      {"a sentence said twice, across lines",
       {{5,
         "Five",
         {"The music fades out when you quit the reader. Then", "the screen goes dark.", "",
          "Once more. The music fades out when you", "quit the reader."}}},
       {"article 5 \"Five\" line 4: a sentence said before, at article 5 \"Five\" line 1"}},
      {"headings, bylines, verse, tables, colons and short sentences pass",
       {{6,
         "Six",
         {"{1}A heading that has no full stop at its end at all here{7}", "",
          "{3}by Someone, who writes bylines without a stop at the end{7}", "",
          "     an indented line of verse that ends without a stop", "",
          "\xE2\x94\x82 a table row with enough words to count as a line \xE2\x94\x82",
          "\xE2\x94\x82 a table row with enough words to count as a line \xE2\x94\x82", "",
          "Here is the rule, and it is set on a line of its own below:", kLong + ".", "", "Thank you. Thank you.",
          ""}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = Problems(c.articles);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    // Stops the test on a different count, since the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(problems.size(), c.expected.size()) << all;
    // The whole text has to match, in the order the problems were found.
    for (size_t i = 0; i < problems.size(); i++) EXPECT_EQ(problems[i], c.expected[i]);
  }
}

TEST(SampleIssue, PassesQmpackCheck) {
  // Starts as a failure, so a 0 has to come from the command.
  int code = -1;
  const std::string output = testing_support::CommandOutput(
      std::string(QM_BINARY_DIR) + "/qmpack check " + QM_BINARY_DIR + "/issue 2>&1", code);
  EXPECT_EQ(code, 0) << output;
  // The ok must fill a line of its own, with at least one line break before it.
  EXPECT_NE(output.find("\nok\n"), std::string::npos) << output;
}
