// qmpack export's pages: an article's records as HTML, its typography kept
// by font the same way in every article: a line wholly in font 5 (block
// capitals), font 1 (bold) or font 2 (script) is a heading (the first, near
// the top, the page's title), one wholly in font 3 (italic) that begins
// with "by " a byline; within text font 1 is strong, fonts 2 and 3
// emphasis, font 4 the serif, font 5 strong capitals, font 6 a rounded
// hand. Box drawing, tables and indented lines (code) stay in monospaced
// blocks; prose is reflowed into paragraphs, and short lines (a poem) keep
// their breaks.
#include <string>
#include <vector>

#include "backends/common/cp437.h"
#include "tools/qmpack/export.h"

namespace qmpack {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// One piece of a line in one font, as UTF-8.
struct Run {
  int font;
  std::string text;
};

struct Line {
  std::vector<Run> runs;
  std::string plain;   // every run's text, trailing blanks removed
  bool boxes = false;  // holds box drawing or block characters
};

std::string Utf8(uint8_t c) {
  std::string out;
  cp437::AppendUtf8(out, (c < 32 || c == 0xFF) ? U' ' : cp437::ToUnicode(c));
  return out;
}

// A record's characters in runs of one font; the font goes on from the
// line before, as on a page of the reader.
Line ParseLine(const Bytes& record, int& font) {
  Line line;
  for (size_t i = 0; i < record.size(); i++) {
    uint8_t c = record[i];
    if (c >= 1 && c <= 7) {
      font = c;
      continue;
    }
    if (c < 32) continue;
    if (line.runs.empty() || line.runs.back().font != font) line.runs.push_back(Run{font, ""});
    std::string ch = Utf8(c);
    line.runs.back().text += ch;
    line.plain += ch;
    if (c >= 0xB0 && c <= 0xDF) line.boxes = true;
  }
  while (!line.plain.empty() && line.plain.back() == ' ') line.plain.pop_back();
  while (!line.runs.empty() && line.runs.back().text.find_first_not_of(' ') == std::string::npos) line.runs.pop_back();
  if (!line.runs.empty()) {
    std::string& last = line.runs.back().text;
    last.erase(last.find_last_not_of(' ') + 1);
  }
  return line;
}

// The one font of every visible character of the line, 0 when there are several.
int WholeFont(const Line& line) {
  int font = 0;
  for (const Run& r : line.runs) {
    if (r.text.find_first_not_of(' ') == std::string::npos) continue;
    if (font != 0 && r.font != font) return 0;
    font = r.font;
  }
  return font;
}

std::string Styled(const Run& r, const std::string& text) {
  std::string t = Escape(text);
  switch (r.font) {
    case 1: return "<strong>" + t + "</strong>";
    case 2: return "<em class=\"script\">" + t + "</em>";
    case 3: return "<em>" + t + "</em>";
    case 4: return "<span class=\"serif\">" + t + "</span>";
    case 5: return "<strong class=\"capitals\">" + t + "</strong>";
    case 6: return "<span class=\"rounded\">" + t + "</span>";
    default: return t;
  }
}

// A line's runs as HTML; in prose its leading blanks go.
std::string LineHtml(const Line& line, bool keepBlanks) {
  std::string out;
  bool first = true;
  for (const Run& r : line.runs) {
    std::string text = r.text;
    if (first && !keepBlanks) text.erase(0, text.find_first_not_of(' '));
    first = false;
    if (text.empty()) continue;
    // Blanks around a styled piece stay outside its element.
    size_t lead = text.find_first_not_of(' ');
    if (lead == std::string::npos) {
      out += text;
      continue;
    }
    size_t tail = text.find_last_not_of(' ') + 1;
    out += text.substr(0, lead) + Styled(r, text.substr(lead, tail - lead)) + text.substr(tail);
  }
  return out;
}

enum class Kind { kBlank, kHeading, kByline, kBlock, kProse };

Kind Classify(const Line& line) {
  if (line.plain.empty()) return Kind::kBlank;
  int font = WholeFont(line);
  if (font == 5 || font == 1 || font == 2) return Kind::kHeading;
  if (font == 3 && Trim(line.plain).rfind("by ", 0) == 0) return Kind::kByline;
  if (line.boxes || line.plain.rfind("  ", 0) == 0) return Kind::kBlock;
  return Kind::kProse;
}

}  // namespace

// The article's text as HTML.
std::string ArticleBody(const IssueText::Article& article, const std::string& title) {
  std::vector<Line> lines;
  int font = 7;
  for (size_t i = 0; i < article.lines.size(); i++) {
    if (i % 18 == 0) font = 7;  // each page of the reader starts in font 7
    lines.push_back(ParseLine(article.lines[i], font));
  }
  std::string out;
  bool haveTitle = false;
  // The first heading among the first lines is the title; otherwise the
  // index's title heads the page.
  size_t nonBlank = 0;
  for (const Line& l : lines) {
    if (Classify(l) == Kind::kBlank) continue;
    if (++nonBlank > 2) break;
    if (Classify(l) == Kind::kHeading) haveTitle = true;
  }
  if (!haveTitle) out += "<h1>" + Escape(title) + "</h1>\n";
  for (size_t i = 0; i < lines.size();) {
    Kind kind = Classify(lines[i]);
    if (kind == Kind::kBlank) {
      i++;
    } else if (kind == Kind::kHeading) {
      const char* tag = haveTitle ? "h1" : "h2";
      haveTitle = false;
      out += std::string("<") + tag + ">" + Escape(Trim(lines[i].plain)) + "</" + tag + ">\n";
      i++;
    } else if (kind == Kind::kByline) {
      out += "<p class=\"byline\">" + Escape(Trim(lines[i].plain)) + "</p>\n";
      i++;
    } else if (kind == Kind::kBlock) {
      out += "<pre>";
      bool first = true;
      for (; i < lines.size() && Classify(lines[i]) == Kind::kBlock; i++) {
        out += (first ? "" : "\n") + LineHtml(lines[i], true);
        first = false;
      }
      out += "</pre>\n";
    } else {
      size_t start = i;
      bool shortLines = true;
      for (; i < lines.size() && Classify(lines[i]) == Kind::kProse; i++)
        if (lines[i].plain.size() >= 60) shortLines = false;
      // Short lines (a poem, an address) keep their breaks.
      bool keepBreaks = shortLines && i - start > 1;
      out += "<p>";
      for (size_t k = start; k < i; k++)
        out += (k == start ? "" : keepBreaks ? "<br>\n" : "\n") + LineHtml(lines[k], false);
      out += "</p>\n";
    }
  }
  return out;
}

std::string PlainLine(const Bytes& record, int& font) { return ParseLine(record, font).plain; }

}  // namespace qmpack
