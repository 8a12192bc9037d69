// Checks of an issue's article texts for the faults an editor leaves: a line
// broken off mid-sentence before a blank line, a line copied from one article
// into another, a sentence said twice.
#pragma once
#include <string>
#include <vector>

namespace qmpack {

struct ArticleText {
  int number = 0;
  std::string title;
  std::vector<std::string> lines;  // source lines: UTF-8 with the font-code markup
};

// Appends one problem per fault found, naming the article and its line.
void CheckArticleTexts(const std::vector<ArticleText>& articles, std::vector<std::string>& problems);

}  // namespace qmpack
