// qmpack export: an issue as a static site that any browser reads with no
// program installed, or as plain text files: the contents after the main
// menu and its sections, a page for each article (export_page.cpp), each
// once however many places it is reached from, the closing lines at the
// end of the last.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "program/content/article_index.h"
#include "backends/common/cp437.h"
#include "tools/qmpack/export.h"

namespace qmpack {

namespace {

// Stands for the title when the issue has no layout of its own (see IssueTitle); the picture's
// text below is chosen by the same test.
const char kIssueName[] = "Quillmar Issue #1";
const char kPictureAlt[] = "Quillmar, in gold letters over a starry night sky with northern lights above a dark forest";

// The number counts from 1, so its text is at articles[number - 1]. Title and author are trimmed
// UTF-8 but not escaped: the HTML writers must pass them through Escape, the text writer uses them
// as they are.
struct ArticleInfo {
  int number;
  int section;  // 0: opened from the main menu
  std::string title, author;
};

// The articles in the order the main menu and its sections show them, each
// once (an article the main menu opens may be in a section too, or one in
// two sections): its section is the first it is met in, numbered by its
// menu line (1 to 10).
std::vector<ArticleInfo> ReadingOrder(const IssueText& issue) {
  std::vector<ArticleInfo> order;
  // One element more than there are articles, so that it can be indexed by the article's number.
  std::vector<bool> met(issue.articles.size() + 1, false);
  auto add = [&](int n, int section) {
    // Numbers outside the issue are dropped here, which lets the export functions index
    // issue.articles by any number in the order without a check.
    if (n < 1 || static_cast<size_t>(n) > issue.articles.size() || met[static_cast<size_t>(n)]) return;
    met[static_cast<size_t>(n)] = true;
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

// The articles a menu line lists in the contents: the one it opens, or
// its section's, each once.
std::vector<const ArticleInfo*> Listed(const LayoutText::Line& line, const std::vector<ArticleInfo>& order) {
  // The pointers lead into order, which must outlive the list and not change meanwhile.
  std::vector<const ArticleInfo*> listed;
  std::vector<int> numbers = line.article ? std::vector<int>{line.article} : line.items;
  for (size_t k = 0; k < numbers.size(); k++) {
    // Looks for the number among those before it: in 4, 7, 4 the third is found at the start and
    // skipped.
    if (std::find(numbers.begin(), numbers.begin() + static_cast<long>(k), numbers[k]) !=
        numbers.begin() + static_cast<long>(k))
      continue;
    // Follows the menu line's own order, not the reading order. A number that ReadingOrder dropped
    // matches nothing and is left out.
    for (const ArticleInfo& a : order)
      if (a.number == numbers[k]) listed.push_back(&a);
  }
  return listed;
}

// What a menu line is called in the contents: its section's name (its
// menu's heading), else its label.
std::string SectionName(const IssueText& issue, int section) {
  // Sections count from 1; 0, an article opened from the main menu, has no name.
  if (section < 1 || static_cast<size_t>(section) > issue.layout.lines.size()) return "";
  const LayoutText::Line& line = issue.layout.lines[static_cast<size_t>(section - 1)];
  // A line that opens an article goes by its label even if it has a name.
  return LayoutWords(line.article || line.name.empty() ? line.label : line.name);
}

// The closing screen's lines as paragraphs of the export's last page.
std::string ClosingHtml(const IssueText& issue) {
  std::string out, paragraph;
  // Runs one step past the last line: that step's empty line closes the last paragraph. "A", "B",
  // "", "C" gives two paragraphs, the first with a break between A and B.
  for (size_t i = 0; i <= issue.layout.closing.size(); i++) {
    std::string line = i < issue.layout.closing.size() ? LayoutWords(issue.layout.closing[i]) : "";
    if (!line.empty()) paragraph += (paragraph.empty() ? "" : "<br>\n") + Escape(line);
    // The comma joins both steps under the one if: the paragraph is written out and then emptied
    // for the next.
    if (line.empty() && !paragraph.empty()) out += "<p>" + paragraph + "</p>\n", paragraph.clear();
  }
  return out.empty() ? "" : "<footer class=\"closing\">\n" + out + "</footer>\n";
}

// Pads to at least two digits: 7 gives "07", 123 stays "123". The name comes from the article's
// number, not its place in the order, so every link to an article agrees with its file.
std::string PageName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d", n);
  return name;
}

// The root is the way back to the site's top folder: empty for the index, "../" for the pages in
// articles/. The title is escaped here, so callers pass it plain.
std::string Head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escape(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "style.css\">\n</head>\n<body>\n";
}

// With link set the picture leads back to the contents, as on the article pages. The alt text is
// escaped here.
std::string Picture(const std::string& root, bool link, const std::string& alt) {
  std::string img = "<img src=\"" + root + "picture.png\" width=\"640\" height=\"480\" alt=\"" + Escape(alt) + "\">";
  if (link) img = "<a href=\"" + root + "index.html\">" + img + "</a>";
  return "<header>\n" + img + "\n</header>\n";
}

void Write(OutputFiles& out, const std::string& name, const std::string& text) {
  out.Add(name, Bytes(text.begin(), text.end()));
}

// The class names must match those written by ClosingHtml, ExportHtml and the article's HTML.
// Inside pre the serif class inherits the monospaced font, or tables and box drawing would lose
// their columns.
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
    "dl dt { margin-top: 0.5em; }\n"
    ".closing { margin-top: 2em; font-style: italic; }\n";

// Here at is a place in order, not an article's number. The neighbours' links need no folder, as
// the pages lie side by side; the contents are one level up. The first page has no Previous and
// the last no Next. The label goes in unescaped.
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
    // A line that opens an article directly gets a heading too, with a list of one.
    index += std::string("<h2>") + Escape(SectionName(issue, static_cast<int>(i + 1))) + "</h2>\n<ul>\n";
    for (const ArticleInfo* a : Listed(issue.layout.lines[i], order)) index += item(*a);
    index += "</ul>\n";
  }
  index += "</main>\n</body>\n</html>\n";
  Write(out, "index.html", index);

  for (size_t at = 0; at < order.size(); at++) {
    const ArticleInfo& a = order[at];
    const IssueText::Article& article = issue.articles[static_cast<size_t>(a.number - 1)];
    // The links stand above and below the article; their two labels let a screen reader tell them
    // apart.
    std::string page = Head(a.title + " - " + issueName, "../") + Picture("../", true, alt) + Nav(order, at, "Pages") +
                       "<main>\n<article>\n";
    if (a.section) page += "<p class=\"section\">" + Escape(SectionName(issue, a.section)) + "</p>\n";
    // ArticleBody gets the plain title and escapes it if it has to head the page itself.
    page += ArticleBody(article, a.title) + "</article>\n" + (at + 1 == order.size() ? ClosingHtml(issue) : "") +
            "</main>\n" + Nav(order, at, "More pages") + "</body>\n</html>\n";
    Write(out, "articles/" + PageName(a.number) + ".html", page);
  }
}

void ExportText(const IssueText& issue, const std::vector<ArticleInfo>& order, OutputFiles& out) {
  std::string index = IssueTitle(issue) + "\n";
  for (size_t i = 0; i < issue.layout.lines.size(); i++) {
    index += "\n" + SectionName(issue, static_cast<int>(i + 1)) + "\n";
    for (const ArticleInfo* a : Listed(issue.layout.lines[i], order))
      index += "  " + a->title + ", by " + a->author + " (articles/" + PageName(a->number) + ".txt)\n";
  }
  Write(out, "index.txt", index);
  for (const ArticleInfo& a : order) {
    std::string text;
    // PlainLine needs a font to carry on, but the plain text does not depend on it, so it is not
    // reset at each page as in ArticleBody.
    int font = 7;
    for (const Bytes& record : issue.articles[static_cast<size_t>(a.number - 1)].lines)
      text += PlainLine(record, font) + "\n";
    // Compares addresses, which works because the loop takes the articles by reference. Blank
    // closing lines are kept here, unlike in the HTML.
    if (&a == &order.back() && !issue.layout.closing.empty()) {
      text += "\n";
      for (const Bytes& line : issue.layout.closing) text += LayoutWords(line) + "\n";
    }
    Write(out, "articles/" + PageName(a.number) + ".txt", text);
  }
}

}  // namespace

std::string LayoutWords(const Bytes& text) {
  Bytes plain;
  // Bytes 1 to 7 are font codes, not characters. A line of nothing but codes and blanks comes out
  // empty, which ClosingHtml takes as a paragraph's end.
  for (uint8_t b : text)
    if (b < 1 || b > 7) plain.push_back(b);
  return Trim(DecodePlain(plain));
}

std::string IssueTitle(const IssueText& issue) {
  if (!issue.ownLayout) return kIssueName;
  std::string name = LayoutWords(issue.layout.title);
  const std::string tail = " - Main Menu";
  // The length is tested first because the subtraction is unsigned and would wrap for a title
  // shorter than the tail.
  if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
    name.erase(name.size() - tail.size());
  return name;
}

// Builds the whole export in memory and writes nothing to disk.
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
  // The files are all built before WriteFolder is called, so an issue that cannot be read throws
  // before the export writes anything.
  WriteFolder(ExportFiles(issuePath, plainText).files, out);
}

}  // namespace qmpack
