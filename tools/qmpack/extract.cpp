// An issue's data files back to sources: the manifest, the articles, the
// picture, the songs.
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

// The layout's keys as the manifest says them; prefix comments each line out.
std::string LayoutKeys(const LayoutText& layout, const std::string& prefix) {
  std::ostringstream out;
  for (const LayoutText::Line& line : layout.lines) {
    out << prefix << "\n"
        << prefix << "[[menu]]\n"
        << prefix << "label = " << TomlString(DecodeTitle(line.label)) << "\n";
    if (line.article) {
      out << prefix << "article = " << line.article << "\n";
      continue;
    }
    out << prefix << "articles = [";
    for (size_t k = 0; k < line.items.size(); k++) out << (k ? ", " : "") << line.items[k];
    out << "]\n";
    if (line.name != line.label) out << prefix << "name = " << TomlString(DecodeTitle(line.name)) << "\n";
  }
  out << prefix << "\n" << prefix << "[closing]\n" << prefix << "lines = [";
  for (size_t i = 0; i < layout.closing.size(); i++)
    out << (i ? "," : "") << "\n" << prefix << "  " << TomlString(DecodeTitle(layout.closing[i]));
  out << "\n" << prefix << "]\n";
  return out.str();
}

}  // namespace

void ExtractIssue(const fs::path& issuePath, const fs::path& out) {
  IssueText issue = ReadIssueText(issuePath);
  OutputFiles files;
  std::ostringstream manifest;
  manifest << "# Quillmar issue sources, extracted by qmpack.\n[issue]\n";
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
    manifest << LayoutKeys(issue.layout, "");
  } else {
    manifest << "\n# The issue has no layout of its own: the reader shows issue 1's main menu, sections and\n"
                "# closing screen, which are these (with a title = \"...\" in [issue]; see docs/AUTHORING.md).\n"
                "# title = "
             << TomlString(DecodeTitle(issue.layout.title)) << "\n"
             << LayoutKeys(issue.layout, "# ");
  }
  for (int n = 1; n <= issue.layout.articleCount; n++) {
    const IssueText::Article& a = issue.articles[static_cast<size_t>(n - 1)];
    char fileName[32];
    std::snprintf(fileName, sizeof fileName, "articles/%02d.txt", n);
    manifest << "\n[[article]]\nnumber = " << n << "\ntitle = " << TomlString(DecodeTitle(a.title))
             << "\nauthor = " << TomlString(DecodeTitle(a.author)) << "\nfile = \"" << fileName << "\"\n";
    std::string text;
    for (const Bytes& line : a.lines) text += DecodeLine(line) + "\n";
    files.Add(fileName, Bytes(text.begin(), text.end()));
  }
  std::string manifestText = manifest.str();
  files.Add("manifest.toml", Bytes(manifestText.begin(), manifestText.end()));
  files.Add("picture.png", PictureToPngBytes(issue.palette, issue.indices));
  WriteFolder(files.files, out);
}

}  // namespace qmpack
