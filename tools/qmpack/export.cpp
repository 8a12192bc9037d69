// qmpack export: an issue as a static site that any browser reads with no
// program installed, or as plain text files. The articles' typography is
// kept by font, the same way in every article: a line wholly in font 5
// (block capitals), font 1 (bold) or font 2 (script) is a heading (the
// first, near the top, the page's title), one wholly in font 3 (italic)
// that begins with "by " a byline; within text font 1 is strong, fonts 2
// and 3 emphasis, font 4 the serif, font 5 strong capitals, font 6 a
// rounded hand. Box drawing, tables and indented lines (code) stay in
// monospaced blocks; prose is reflowed into paragraphs, and short lines (a
// poem) keep their breaks.
#include <sstream>
#include <string>
#include <vector>

#include "program/content/article_index.h"
#include "backends/common/cp437.h"
#include "tools/qmpack/qmpack.h"

namespace qmpack {

namespace {

const char kIssueName[] = "Quillmar Issue #1";
const char kPictureAlt[] = "Quillmar, in gold letters over a starry night sky with northern lights above a dark forest";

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

struct ArticleInfo {
  int number;
  int section;  // 0: opened from the main menu
  std::string title, author;
};

// The articles in the order the main menu and its sections show them; a
// section is numbered by its menu line (1 to 10).
std::vector<ArticleInfo> ReadingOrder(const IssueText& issue) {
  std::vector<ArticleInfo> order;
  auto add = [&](int n, int section) {
    if (n < 1 || static_cast<size_t>(n) > issue.articles.size()) return;
    const IssueText::Article& a = issue.articles[static_cast<size_t>(n - 1)];
    order.push_back(ArticleInfo{n, section, Trim(DecodePlain(a.title)), Trim(DecodePlain(a.author))});
  };
  for (size_t i = 0; i < issue.layout.lines.size(); i++) {
    const LayoutText::Line& m = issue.layout.lines[i];
    if (m.article) add(m.article, 0);
    for (int item : m.items) add(item, static_cast<int>(i + 1));
  }
  return order;
}

std::string SectionName(const IssueText& issue, int section) {
  if (section < 1 || static_cast<size_t>(section) > issue.layout.lines.size()) return "";
  return LayoutWords(issue.layout.lines[static_cast<size_t>(section - 1)].label);
}

std::string PageName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d", n);
  return name;
}

std::string Head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escape(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "style.css\">\n</head>\n<body>\n";
}

std::string Picture(const std::string& root, bool link, const std::string& alt) {
  std::string img = "<img src=\"" + root + "picture.png\" width=\"640\" height=\"480\" alt=\"" + Escape(alt) + "\">";
  if (link) img = "<a href=\"" + root + "index.html\">" + img + "</a>";
  return "<header>\n" + img + "\n</header>\n";
}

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

void Write(OutputFiles& out, const std::string& name, const std::string& text) {
  out.Add(name, Bytes(text.begin(), text.end()));
}

const char kStyle[] =
    "body { background: #10141c; color: #e8e4d8; font-family: Georgia, serif; line-height: 1.5;\n"
    "       max-width: 46em; margin: 0 auto; padding: 1em; }\n"
    "header img { max-width: 100%; height: auto; display: block; margin: 0 auto; }\n"
    "a { color: #f0c060; }\n"
    "nav { margin: 1em 0; }\n"
    "pre { font-family: \"DejaVu Sans Mono\", monospace; line-height: 1.2; overflow-x: auto; }\n"
    "h1, h2 { font-family: Verdana, sans-serif; color: #f0c060; }\n"
    ".byline, .section { font-style: italic; }\n"
    ".capitals { text-transform: uppercase; }\n"
    ".serif { font-family: Georgia, \"DejaVu Serif\", serif; }\n"
    "pre .serif { font-family: inherit; }\n"
    "dl dt { margin-top: 0.5em; }\n";

std::string Nav(const std::vector<ArticleInfo>& order, size_t at, const char* label) {
  std::string out = std::string("<nav aria-label=\"") + label + "\">\n";
  if (at > 0)
    out += "<a rel=\"prev\" href=\"" + PageName(order[at - 1].number) +
           ".html\">Previous: " + Escape(order[at - 1].title) + "</a> &middot;\n";
  out += "<a href=\"../index.html\">Contents</a>";
  if (at + 1 < order.size())
    out += " &middot;\n<a rel=\"next\" href=\"" + PageName(order[at + 1].number) +
           ".html\">Next: " + Escape(order[at + 1].title) + "</a>";
  return out + "\n</nav>\n";
}

void ExportHtml(const IssueText& issue, const std::vector<ArticleInfo>& order, OutputFiles& out) {
  out.Add("picture.png", PictureToPngBytes(issue.palette, issue.indices));
  Write(out, "style.css", kStyle);
  const std::string issueName = IssueTitle(issue);
  const std::string alt = issue.ownLayout ? "The picture of " + issueName : kPictureAlt;

  std::string index = Head(issueName, "") + Picture("", false, alt) + "<main>\n<h1>" + Escape(issueName) + "</h1>\n";
  auto item = [&](const ArticleInfo& a) {
    return "<li><a href=\"articles/" + PageName(a.number) + ".html\">" + Escape(a.title) + "</a>, by " +
           Escape(a.author) + "</li>\n";
  };
  for (size_t i = 0; i < issue.layout.lines.size(); i++) {
    const LayoutText::Line& m = issue.layout.lines[i];
    int section = static_cast<int>(i + 1);
    index += std::string("<h2>") + Escape(SectionName(issue, section)) + "</h2>\n<ul>\n";
    for (const ArticleInfo& a : order)
      if ((m.article && a.number == m.article && a.section == 0) || (!m.article && a.section == section))
        index += item(a);
    index += "</ul>\n";
  }
  index += "</main>\n</body>\n</html>\n";
  Write(out, "index.html", index);

  for (size_t at = 0; at < order.size(); at++) {
    const ArticleInfo& a = order[at];
    const IssueText::Article& article = issue.articles[static_cast<size_t>(a.number - 1)];
    std::string page = Head(a.title + " - " + issueName, "../") + Picture("../", true, alt) + Nav(order, at, "Pages") +
                       "<main>\n<article>\n";
    if (a.section) page += "<p class=\"section\">" + Escape(SectionName(issue, a.section)) + "</p>\n";
    page +=
        ArticleBody(article, a.title) + "</article>\n</main>\n" + Nav(order, at, "More pages") + "</body>\n</html>\n";
    Write(out, "articles/" + PageName(a.number) + ".html", page);
  }
}

void ExportText(const IssueText& issue, const std::vector<ArticleInfo>& order, OutputFiles& out) {
  std::string index = IssueTitle(issue) + "\n";
  for (size_t i = 0; i < issue.layout.lines.size(); i++) {
    const LayoutText::Line& m = issue.layout.lines[i];
    int section = static_cast<int>(i + 1);
    index += "\n" + SectionName(issue, section) + "\n";
    for (const ArticleInfo& a : order)
      if ((m.article && a.number == m.article && a.section == 0) || (!m.article && a.section == section))
        index += "  " + a.title + ", by " + a.author + " (articles/" + PageName(a.number) + ".txt)\n";
  }
  Write(out, "index.txt", index);
  for (const ArticleInfo& a : order) {
    std::string text;
    int font = 7;
    for (const Bytes& record : issue.articles[static_cast<size_t>(a.number - 1)].lines)
      text += ParseLine(record, font).plain + "\n";
    Write(out, "articles/" + PageName(a.number) + ".txt", text);
  }
}

}  // namespace

std::string LayoutWords(const Bytes& text) {
  Bytes plain;
  for (uint8_t b : text)
    if (b < 1 || b > 7) plain.push_back(b);
  return Trim(DecodePlain(plain));
}

std::string IssueTitle(const IssueText& issue) {
  if (!issue.ownLayout) return kIssueName;
  std::string name = LayoutWords(issue.layout.title);
  const std::string tail = " - Main Menu";
  if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
    name.erase(name.size() - tail.size());
  return name;
}

OutputFiles ExportFiles(const fs::path& issuePath, bool plainText) {
  IssueText issue = ReadIssueText(issuePath);
  std::vector<ArticleInfo> order = ReadingOrder(issue);
  OutputFiles files;
  if (plainText) {
    ExportText(issue, order, files);
  } else {
    ExportHtml(issue, order, files);
  }
  return files;
}

void ExportIssue(const fs::path& issuePath, const fs::path& out, bool plainText) {
  WriteFolder(ExportFiles(issuePath, plainText).files, out);
}

}  // namespace qmpack
