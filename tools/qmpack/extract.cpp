// An issue's data files back to sources: the manifest, the articles, the
// picture, the songs. An issue built from articles/*.txt (its sources.toml
// names their files) comes back so, each article with its front matter;
// any other as [[article]] tables.
#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "program/content/issue_files.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/editions.h"

namespace qmpack {

namespace {

std::string TomlString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// How the manifest names article n: by its file's name, or its number.
std::string Named(int n, const std::vector<std::string>& names) {
  if (n < 1 || static_cast<size_t>(n) > names.size()) return std::to_string(n);
  return TomlString(names[static_cast<size_t>(n - 1)]);
}

// The layout's keys as the manifest says them; prefix comments each line out.
std::string LayoutKeys(const LayoutText& layout, const std::string& prefix, const std::vector<std::string>& names) {
  std::ostringstream out;
  for (const LayoutText::Line& line : layout.lines) {
    out << prefix << "\n"
        << prefix << "[[menu]]\n"
        << prefix << "label = " << TomlString(DecodeTitle(line.label)) << "\n";
    if (line.article) {
      out << prefix << "article = " << Named(line.article, names) << "\n";
      continue;
    }
    out << prefix << "articles = [";
    for (size_t k = 0; k < line.items.size(); k++) out << (k ? ", " : "") << Named(line.items[k], names);
    out << "]\n";
    if (line.name != line.label) out << prefix << "name = " << TomlString(DecodeTitle(line.name)) << "\n";
  }
  out << prefix << "\n" << prefix << "[closing]\n" << prefix << "lines = [";
  for (size_t i = 0; i < layout.closing.size(); i++)
    out << (i ? "," : "") << "\n" << prefix << "  " << TomlString(DecodeTitle(layout.closing[i]));
  out << "\n" << prefix << "]\n";
  return out.str();
}

// The articles' file names the issue's sources.toml gives, in the order of
// their numbers: empty unless there is one for each article, each a plain
// name of a .txt file, none twice.
std::vector<std::string> ArticleFileNames(const fs::path& issuePath, int count) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(issuePath / kSourcesFileName, error))) return {};
  Bytes bytes = ReadLimited(issuePath / kSourcesFileName, Limit{64 * 1024, 0, "a sources note"});
  std::vector<std::string> names;
  try {
    toml::table table = toml::parse(std::string(bytes.begin(), bytes.end()));
    if (const toml::array* list = table["articles"].as_array())
      for (const toml::node& node : *list) names.push_back(node.value_or(std::string()));
  } catch (const toml::parse_error&) {
    return {};
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  bool plain = std::all_of(names.begin(), names.end(), [](const std::string& n) {
    return n.size() > 4 && n.size() < 128 && n[0] != '.' && n.find_first_of("/\\:") == std::string::npos &&
           n.compare(n.size() - 4, 4, ".txt") == 0;
  });
  if (static_cast<int>(names.size()) != count || !plain ||
      std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return {};
  return names;
}

// Article n's file: its front matter (number only where the order of the
// files' names would not give it), then its lines.
std::string FrontMatterFile(const IssueText::Article& a, int n, const std::vector<std::string>& names) {
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  long place = std::find(sorted.begin(), sorted.end(), names[static_cast<size_t>(n - 1)]) - sorted.begin() + 1;
  std::string text =
      "+++\ntitle = " + TomlString(DecodeTitle(a.title)) + "\nauthor = " + TomlString(DecodeTitle(a.author)) + "\n";
  if (place != n) text += "number = " + std::to_string(n) + "\n";
  return text + "+++\n";
}

}  // namespace

void ExtractIssue(const fs::path& issuePath, const fs::path& out) {
  IssueText issue = ReadIssueText(issuePath);
  std::vector<std::string> names = ArticleFileNames(issuePath, issue.layout.articleCount);
  OutputFiles files;
  std::ostringstream manifest;
  manifest << "# Quillmar issue sources, extracted by qmpack.\n";
  if (!names.empty())
    manifest << "# The articles are the files of articles/, their lines as they were built (wrapped where\n"
                "# wrap was asked for).\n";
  manifest << "[issue]\n";
  if (issue.ownLayout) manifest << "title = " << TomlString(DecodeTitle(issue.layout.title)) << "\n";
  manifest << ManifestNameLines(issuePath);
  manifest << "picture = \"picture.png\"\nsongs = [";
  for (int s = 0; s < kSongCount; s++) {
    Bytes song = ReadLimited(issuePath / kSongFileNames[s], kSongLimit);
    std::string name = "music/song" + std::to_string(s + 1) + "." + ModuleKind(song);
    files.Add(name, song);
    manifest << (s ? ", " : "") << TomlString(name);
  }
  manifest << "]\n";
  if (issue.ownLayout) {
    manifest << LayoutKeys(issue.layout, "", names);
  } else {
    manifest << "\n# The issue has no layout of its own: the reader shows issue 1's main menu, sections and\n"
                "# closing screen, which are these (with a title = \"...\" in [issue]; see docs/AUTHORING.md).\n"
                "# title = "
             << TomlString(DecodeTitle(issue.layout.title)) << "\n"
             << LayoutKeys(issue.layout, "# ", names);
  }
  for (int n = 1; n <= issue.layout.articleCount; n++) {
    const IssueText::Article& a = issue.articles[static_cast<size_t>(n - 1)];
    char numbered[32];
    std::snprintf(numbered, sizeof numbered, "articles/%02d.txt", n);
    std::string fileName = names.empty() ? numbered : "articles/" + names[static_cast<size_t>(n - 1)];
    std::string text = names.empty() ? "" : FrontMatterFile(a, n, names);
    if (names.empty())
      manifest << "\n[[article]]\nnumber = " << n << "\ntitle = " << TomlString(DecodeTitle(a.title))
               << "\nauthor = " << TomlString(DecodeTitle(a.author)) << "\nfile = \"" << fileName << "\"\n";
    for (const Bytes& line : a.lines) text += DecodeLine(line) + "\n";
    files.Add(fileName, Bytes(text.begin(), text.end()));
  }
  std::string manifestText = manifest.str();
  files.Add("manifest.toml", Bytes(manifestText.begin(), manifestText.end()));
  files.Add("picture.png", PictureToPngBytes(issue.palette, issue.indices));
  WriteFolder(files.files, out);
}

}  // namespace qmpack
