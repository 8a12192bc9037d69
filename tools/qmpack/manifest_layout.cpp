// The layout from the manifest: [issue]'s title, the [[menu]] lines and
// their sections, [closing]; each kept to the reader's limits.
#include "program/content/article_index.h"
#include "program/content/issue_layout.h"
#include "tools/qmpack/layout.h"
#include "tools/qmpack/manifest.h"
#include "tools/qmpack/messages.h"

namespace qmpack {

namespace {

// An article of the menu: its number, 1 to the issue's count, or the name
// of its file.
bool MenuArticle(Sources& sources, const toml::node& node, int& article) {
  std::string where = At(sources.manifestName, node);
  // The node's type decides: "12" in quotes is looked up as a file's name, a bare 12 is an
  // article's number.
  if (auto name = node.value<std::string>()) {
    auto found = sources.byFile.find(*name);
    // Articles count from 1, which leaves 0 free to mark a name that does not tell one file alone;
    // the message then asks for the folder too.
    if (found == sources.byFile.end() || found->second == 0) {
      sources.faults.errors.push_back(where + ": no article's file is named " + QuoteText(*name) +
                                      (found == sources.byFile.end() ? "" : " alone (name it with its folder)"));
      return false;
    }
    article = found->second;
    return true;
  }
  auto n = node.value<int64_t>();
  // The range is tested on the 64-bit value, before the cast to int below. With a count of 66,
  // both 0 and 67 are refused; with a count of 0, every number is.
  if (!n || *n < 1 || *n > sources.count) {
    sources.faults.errors.push_back(where + ": no article " + (n ? std::to_string(*n) : std::string("(not a number)")) +
                                    " (the articles are 1 to " + std::to_string(sources.count) + ")");
    return false;
  }
  article = static_cast<int>(*n);
  return true;
}

// A section's articles and its name (the label unless name says another).
void SectionOfLine(Sources& sources, const toml::table& entry, const toml::node& many, LayoutText::Line& line) {
  const std::string& file = sources.manifestName;
  Faults& faults = sources.faults;
  const toml::array* list = many.as_array();
  if (!list) {
    faults.errors.push_back(At(file, many) + ": articles must be a list of article numbers or file names");
    return;
  }
  // A wrong size is reported but does not end the reading, so faults in the single items come out
  // in the same run.
  if (list->empty() || list->size() > static_cast<size_t>(kSectionItems))
    faults.errors.push_back(At(file, many) + ": a section holds 1 to " + std::to_string(kSectionItems) +
                            " articles, not " + std::to_string(list->size()));
  for (const toml::node& item : *list) {
    int article = 0;
    // An item that names no article is left out, its error already given by MenuArticle;
    // line.items can thus be shorter than the list.
    if (MenuArticle(sources, item, article)) line.items.push_back(article);
  }
  // The label goes in first because LayoutString writes only when it succeeds: a missing name, or
  // one that is not a text, leaves the label standing. The label must therefore be read before
  // this is called.
  line.name = line.label;
  if (const toml::node* name = entry.get("name")) LayoutString(sources, name, "the name", line.name);
  // This limit counts bytes, where the label's own limit counts cells. It also applies to a name
  // taken over from the label.
  if (line.name.size() > static_cast<size_t>(kMaxSectionNameBytes))
    faults.errors.push_back(At(file, entry) + ": the section's name holds " + std::to_string(line.name.size()) +
                            " bytes, its menu's heading has room for " + std::to_string(kMaxSectionNameBytes));
}

// A label that shows nothing (no character but blanks) still opens what
// its line opens, where nobody sees it.
bool ShowsNothing(const Bytes& label) {
  // Font codes 1 to 7 lie below the blank and count as showing nothing, as does 0xFF, code page
  // 437's second blank. An empty label gives true as well.
  for (uint8_t b : label)
    if (b > ' ' && b != 0xFF) return false;
  return true;
}

// One [[menu]] table: its label, and the article it opens or its section.
LayoutText::Line MenuLine(Sources& sources, const toml::table& entry) {
  const std::string& file = sources.manifestName;
  Faults& faults = sources.faults;
  // An unknown key costs one error, and the rest of the line is still read.
  faults.Try([&] { RefuseUnknownKeys(entry, {"label", "article", "articles", "name"}, "[[menu]]", file); });
  LayoutText::Line line;
  std::string where = At(file, entry);
  const toml::node* label = entry.get("label");
  // LayoutString fails both for a missing label and for one that is not a text. It has reported
  // the second itself, so only the missing one is reported here. In the branches after this one
  // label cannot be null, which lets them use *label.
  if (!LayoutString(sources, label, "the label", line.label)) {
    if (!label) faults.errors.push_back(where + ": a menu line needs label = \"...\"");
  } else if (Cells(line.label) > kMaxLabelCells) {
    faults.errors.push_back(At(file, *label) + ": the label takes " + std::to_string(Cells(line.label)) +
                            " cells, a menu line has room for " + std::to_string(kMaxLabelCells));
  } else if (ShowsNothing(line.label)) {
    // A note and not an error: an invisible line is allowed.
    faults.notes.push_back(At(file, *label) +
                           ": the label shows nothing: the menu line is invisible, yet a click on it opens it");
  }
  const toml::node* one = entry.get("article");
  const toml::node* many = entry.get("articles");
  if (one && many)
    faults.errors.push_back(where +
                            ": a menu line opens one article (article = N) or a section (articles = [...]), "
                            "not both");
  if (!one && !many) faults.errors.push_back(where + ": a menu line needs either article = N or articles = [...]");
  // Both are read even when both are there, so that what they name counts
  // as reached.
  if (one) MenuArticle(sources, *one, line.article);
  if (many) SectionOfLine(sources, entry, *many, line);
  return line;
}

std::vector<LayoutText::Line> MenuLines(Sources& sources, const toml::array& menu) {
  // A menu of the wrong size is still read through, so the faults of its lines are reported along
  // with it.
  if (menu.empty() || menu.size() > static_cast<size_t>(kMaxMenuLines))
    sources.faults.errors.push_back(At(sources.manifestName, menu) + ": the main menu has " +
                                    std::to_string(menu.size()) + " lines, it holds 1 to " +
                                    std::to_string(kMaxMenuLines) + " above Quit");
  std::vector<LayoutText::Line> lines;
  for (const toml::node& node : menu)
    if (const toml::table* entry = node.as_table()) lines.push_back(MenuLine(sources, *entry));
  return lines;
}

// The closing screen is text mode: a byte below 32 there is no font code
// but a pictograph on the screen (and, to a terminal, a control).
void TextModeOnly(Sources& sources, const toml::node& node, const Bytes& line) {
  for (uint8_t b : line) {
    // Bytes from 0x20 up pass. The first lower one is reported and ends the check, so a line gives
    // at most one such error.
    if (b >= 0x20) continue;
    std::string found = b >= 1 && b <= 7 ? "the font code {" + std::to_string(b) + "}" : "the control byte {x";
    // Bytes outside 1 to 7 are written as two hex digits: 0x1B gives "{x1B}", while 3 was already
    // finished above as "{3}". The std::string around the first digit makes + join text; two bare
    // chars would be added as numbers.
    if (b < 1 || b > 7) found += std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15] + "}";
    sources.faults.errors.push_back(At(sources.manifestName, node) + ": the closing screen is text mode, where " +
                                    found + " shows as a sign, not as a change of font: leave it out");
    return;
  }
}

std::vector<Bytes> ClosingLines(Sources& sources, const toml::table& closing) {
  const std::string& file = sources.manifestName;
  Faults& faults = sources.faults;
  faults.Try([&] { RefuseUnknownKeys(closing, {"lines"}, "[closing]", file); });
  std::vector<Bytes> lines;
  const toml::array* list = closing["lines"].as_array();
  // Null both when lines is missing and when it is no list. An empty list passes and gives a
  // closing screen without lines.
  if (!list) {
    faults.errors.push_back(At(file, closing) + ": [closing] needs lines = [\"...\", ...]");
    return lines;
  }
  if (list->size() > static_cast<size_t>(kMaxClosingLines))
    faults.errors.push_back(At(file, *list) + ": the closing screen has " + std::to_string(list->size()) +
                            " lines, it holds at most " + std::to_string(kMaxClosingLines));
  for (const toml::node& node : *list) {
    Bytes line;
    // A line that is not a text is dropped after LayoutString has reported it. One that is too
    // long or holds a control byte is reported too, but kept.
    if (!LayoutString(sources, &node, "a closing line", line)) continue;
    if (line.size() > static_cast<size_t>(kClosingLineBytes))
      faults.errors.push_back(At(file, node) + ": the closing line holds " + std::to_string(line.size()) +
                              " bytes, the screen has 80 columns");
    TextModeOnly(sources, node, line);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

LayoutText ManifestLayout(Sources& sources, bool& ownLayout) {
  const std::string& file = sources.manifestName;
  Faults& faults = sources.faults;
  const toml::array* menu = sources.manifest["menu"].as_array();
  const toml::table* closing = sources.manifest["closing"].as_table();
  const toml::node* titleNode = sources.issue ? sources.issue->get("title") : nullptr;
  // One of the three is enough to make the layout the issue's own; the parts not given keep their
  // built-in values.
  ownLayout = menu || closing || titleNode;
  LayoutText layout = BuiltInLayoutText();
  layout.articleCount = sources.count;
  // This check and the one in the menu's else branch exclude each other through ownLayout, so a
  // wrong count is reported once. An issue of 60 articles with nothing of its own fails here; with
  // only a title it fails there.
  if (!ownLayout && sources.count != kArticleCount)
    faults.errors.push_back(file + ": lists " + std::to_string(sources.articles.size()) +
                            " articles, an issue has exactly 66 unless its [[menu]] says where they go");
  // The order of the conditions matters: LayoutString must fill layout.title before Cells measures
  // it. When it fails, the built-in title stays and is not measured.
  if (titleNode && LayoutString(sources, titleNode, "the title", layout.title) && Cells(layout.title) > kMaxTitleCells)
    faults.errors.push_back(At(file, *titleNode) + ": the title takes " + std::to_string(Cells(layout.title)) +
                            " cells, the main menu has room for " + std::to_string(kMaxTitleCells));
  // The manifest's lines replace the built-in ones as a whole; the two menus are not merged.
  if (menu) {
    layout.lines = MenuLines(sources, *menu);
  } else if (ownLayout && sources.count != kArticleCount) {
    faults.errors.push_back(file + ": an issue of " + std::to_string(sources.count) +
                            " articles needs its own [[menu]] (issue 1's menu is for 66)");
  }
  if (closing) layout.closing = ClosingLines(sources, *closing);
  // The layout is returned even when it has faults, so having one does not mean the manifest was
  // right: faults and texts tell that.
  return layout;
}

}  // namespace qmpack
