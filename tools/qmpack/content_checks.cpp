#include "tools/qmpack/content_checks.h"

#include <cctype>
#include <map>
#include <sstream>

namespace qmpack {

namespace {

// A copied line is one of at least this many words; a repeated sentence
// counts from this many words, so that "Thank you." may come twice.
constexpr int kCopiedLineWords = 8;
constexpr int kRepeatedSentenceWords = 6;
// Lines shorter than this are headings, list items and verse, which end as
// they like.
constexpr size_t kBodyLineLength = 40;
// Inside a paragraph of lines this long, a line that leaves room for the next
// line's first word within this width was broken off early.
constexpr size_t kParagraphWidth = 64;

// The text of a source line as the reader shows it: font codes and byte
// escapes removed, "{{" a brace, trailing spaces dropped.
std::string Shown(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '{' && i + 1 < line.size() && line[i + 1] == '{') {
      out += '{';
      i++;
    } else if (line[i] == '{') {
      size_t end = line.find('}', i);
      if (end == std::string::npos) {
        out += line.substr(i);
        break;
      }
      i = end;
    } else {
      out += line[i];
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool IsBlank(const std::string& shown) { return shown.find_first_not_of(' ') == std::string::npos; }

// A line set in a font of its own from start to end (a byline, a quoted
// letter), or one that starts in a heading font (1 or 5). These end as they
// like.
bool IsStyled(const std::string& line) {
  if (line.size() < 4 || line[0] != '{' || line[1] < '1' || line[1] > '6' || line[2] != '}') return false;
  return line[1] == '1' || line[1] == '5' || line.compare(line.size() - 3, 3, "{7}") == 0;
}

// Box drawing, blocks and other bytes above ASCII: tables and pictures.
bool HasArt(const std::string& shown) {
  for (unsigned char c : shown)
    if (c >= 0x80) return true;
  return false;
}

// Words in lower case, punctuation dropped, for comparing texts.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '\'' || c >= 0x80) {
      w += static_cast<char>(std::tolower(c));
    } else if (!w.empty()) {
      words.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

std::string Where(const ArticleText& a, size_t line) {
  return a.file + ":" + std::to_string(line < a.numbers.size() ? a.numbers[line] : static_cast<long>(line + 1));
}

// A body line that stops on a letter, a digit or a comma, with a blank line
// after it: the rest of its sentence went missing in an edit. And a body
// line that breaks off, not on a colon, while the next line, as long as the
// paragraph's, has a first word that would have fitted: a join left undone.
void CheckBrokenParagraphs(const ArticleText& a, std::vector<std::string>& problems) {
  for (size_t i = 0; i + 1 < a.lines.size(); i++) {
    const std::string shown = Shown(a.lines[i]);
    if (IsBlank(shown) || shown[0] == ' ' || HasArt(shown) || IsStyled(a.lines[i])) continue;
    const std::string next = Shown(a.lines[i + 1]);
    if (IsBlank(next)) {
      const unsigned char last = static_cast<unsigned char>(shown.back());
      if (shown.size() >= kBodyLineLength && (std::isalnum(last) || last == ','))
        problems.push_back(Where(a, i) + ": the line ends mid-sentence before a blank line");
      continue;
    }
    if (shown.back() == ':' || next[0] == ' ' || HasArt(next) || IsStyled(a.lines[i + 1]) ||
        next.size() < kParagraphWidth)
      continue;
    const size_t firstWord = next.find(' ') == std::string::npos ? next.size() : next.find(' ');
    if (shown.size() + 1 + firstWord <= kParagraphWidth)
      problems.push_back(Where(a, i) + ": the line breaks off early inside its paragraph");
  }
}

// The sentences of an article: paragraphs joined up, cut after . ! and ?
// that end a word; indented lines (code, formulas, verse) and pictures are
// left out. Each with the line it starts on.
std::vector<std::pair<std::string, size_t>> Sentences(const ArticleText& a) {
  std::vector<std::pair<std::string, size_t>> out;
  std::string current;
  size_t start = 0;
  auto finish = [&] {
    if (!IsBlank(current)) out.push_back({current, start});
    current.clear();
  };
  for (size_t i = 0; i < a.lines.size(); i++) {
    const std::string shown = Shown(a.lines[i]);
    if (IsBlank(shown) || shown[0] == ' ' || HasArt(shown)) {
      finish();
      continue;
    }
    for (size_t k = 0; k < shown.size(); k++) {
      if (IsBlank(current)) start = i;
      current += shown[k];
      const char c = shown[k];
      const bool atEnd = k + 1 == shown.size() || shown[k + 1] == ' ' || shown[k + 1] == '"';
      if ((c == '.' || c == '!' || c == '?') && atEnd) finish();
    }
    current += ' ';
  }
  finish();
  return out;
}

}  // namespace

void CheckArticleTexts(const std::vector<ArticleText>& articles, std::vector<std::string>& problems) {
  std::map<std::string, std::pair<const ArticleText*, size_t>> lineSeen, sentenceSeen;
  for (const ArticleText& a : articles) {
    CheckBrokenParagraphs(a, problems);
    for (size_t i = 0; i < a.lines.size(); i++) {
      const std::string shown = Shown(a.lines[i]);
      if (HasArt(shown)) continue;
      const std::vector<std::string> words = Words(shown);
      if (static_cast<int>(words.size()) < kCopiedLineWords) continue;
      auto [it, fresh] = lineSeen.insert({Joined(words), {&a, i}});
      if (!fresh && it->second.first != &a)
        problems.push_back(Where(a, i) + ": the same line as " + Where(*it->second.first, it->second.second));
    }
    for (const auto& [sentence, line] : Sentences(a)) {
      const std::vector<std::string> words = Words(sentence);
      if (static_cast<int>(words.size()) < kRepeatedSentenceWords) continue;
      auto [it, fresh] = sentenceSeen.insert({Joined(words), {&a, line}});
      if (!fresh)
        problems.push_back(Where(a, line) + ": a sentence said before, at " +
                           Where(*it->second.first, it->second.second));
    }
  }
}

}  // namespace qmpack
