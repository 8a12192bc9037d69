// Checks of an issue's article texts for the faults an editor leaves: a line
// broken off mid-sentence before a blank line, a line copied from one article
// into another, a sentence said twice: the house style that
// `qmpack check --style` holds an issue to.
#pragma once
#include <string>
#include <vector>

namespace qmpack {

struct ArticleText {
  std::string file;                // where its lines come from, as messages name it
  std::vector<long> numbers;       // each line's number in that file
  std::vector<std::string> lines;  // source lines: UTF-8 with the font-code markup
};

// Appends one problem per fault found, naming the file and line
// ("articles/harbour.txt:12").
void CheckArticleTexts(const std::vector<ArticleText>& articles, std::vector<std::string>& problems);

}  // namespace qmpack
