// qmpack build: the sources under a folder (the manifest and what it names)
// to an issue's data files, every error of a build named in one run.
#include <toml++/toml.h>

#include <algorithm>

#include "program/content/article_index.h"
#include "program/content/issue_files.h"
#include "program/content/issue_layout.h"
#include "program/graphics/picture_file.h"
#include "backends/common/sound_driver_file.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/editions.h"
#include "tools/qmpack/layout.h"
#include "tools/qmpack/manifest.h"

namespace qmpack {

namespace {

std::vector<std::string> SplitLines(const Bytes& text) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : text) {
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(b);
    }
  }
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A line's tabs expanded to the next multiple of 8 cells (font codes take
// none); tabs counts them.
std::string ExpandTabs(const std::string& line, size_t& tabs) {
  std::string out;
  size_t cells = 0;
  for (size_t i = 0; i < line.size(); i++) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      tabs++;
      do {
        out += ' ';
        cells++;
      } while (cells % 8 != 0);
      continue;
    }
    out += line[i];
    if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
    if (c == '{') {
      // {{ is one cell, {xHH} one, a font code {1} to {7} none.
      size_t close = line.find('}', i);
      if (i + 1 < line.size() && line[i + 1] == '{') {
        out += '{';
        i++;
      } else if (close != std::string::npos && close - i <= 4) {
        out += line.substr(i + 1, close - i);
        if (close - i == 2 && line[i + 1] >= '1' && line[i + 1] <= '7') cells--;
        i = close;
      }
    }
    cells++;
  }
  return out;
}

// An article's text: a UTF-8 byte-order mark skipped, tabs expanded, each
// with a note.
std::vector<std::string> ArticleLines(const Bytes& bytes, const std::string& file, Faults& faults) {
  Bytes text = bytes;
  if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
    text.erase(text.begin(), text.begin() + 3);
    faults.notes.push_back(file + ": a UTF-8 byte-order mark at the start is skipped");
  }
  std::vector<std::string> lines = SplitLines(text);
  size_t tabs = 0, firstTab = 0;
  for (size_t n = 0; n < lines.size(); n++) {
    if (lines[n].find('\t') == std::string::npos) continue;
    if (!tabs) firstTab = n + 1;
    lines[n] = ExpandTabs(lines[n], tabs);
  }
  if (tabs)
    faults.notes.push_back(file + ":" + std::to_string(firstTab) + ": " + std::to_string(tabs) +
                           (tabs == 1 ? " tab expanded" : " tabs expanded") + " to spaces (a stop every 8 cells)");
  return lines;
}

// One line of an article as a record: padded to 80 bytes and scrambled; a
// longer line is an error and cut.
void AppendRecord(Bytes line, const std::string& where, Bytes& lines, Faults& faults) {
  if (line.size() > kRecord) {
    long codes = std::count_if(line.begin(), line.end(), [](uint8_t b) { return b >= 1 && b <= 7; });
    std::string message = where + ": the line holds " + std::to_string(line.size()) + " bytes";
    if (codes > 0) message += " with its " + std::to_string(codes) + (codes == 1 ? " font code" : " font codes");
    message += ", a record holds 80";
    if (codes > 0) message += " (font codes take no cells on screen but do take bytes)";
    faults.errors.push_back(message);
    line.resize(kRecord);
  }
  CountedString s{};
  s.length = static_cast<uint8_t>(line.size());
  std::copy(line.begin(), line.end(), s.chars);
  PadToWidth(s, kLineWidth);
  ScrambleString(s);
  lines.insert(lines.end(), s.chars, s.chars + kRecord);
}

// An article's file as records from record on (record counts on past them).
void AppendArticleRecords(Sources& sources, const toml::table& entry, const std::string& file, Bytes& lines,
                          long& record) {
  fs::path textPath = SourcePath(sources.folder, file, At(sources.manifestName, *entry.get("file")));
  std::vector<std::string> text = ArticleLines(ReadLimited(textPath, kArticleLimit), textPath.string(), sources.faults);
  if (text.empty()) throw InputError(textPath.string() + ": an article needs at least one line");
  for (size_t i = 0; i < text.size(); i++) {
    std::string lineWhere = textPath.string() + ":" + std::to_string(i + 1);
    Bytes line;
    if (sources.faults.Try([&] { line = EncodeLine(text[i], lineWhere); }))
      AppendRecord(line, lineWhere, lines, sources.faults);
    record++;
  }
  if (record - 1 > 32767) throw InputError(textPath.string() + ": the issue holds more than 32,768 lines");
}

// An article's title and author lines of the index, with a note where the
// section menu cuts them.
void AppendTitleAndAuthor(Sources& sources, const toml::table& entry, Bytes& index) {
  const std::string& file = sources.manifestName;
  Faults& faults = sources.faults;
  Bytes title, author;
  std::string titleWhere = file + ":" + std::to_string(entry.get("title")->source().begin.line);
  std::string authorWhere = file + ":" + std::to_string(entry.get("author")->source().begin.line);
  faults.Try([&] {
    title = EncodeTitle(*entry["title"].value<std::string>(), titleWhere, TextColumn(*entry.get("title")));
    AppendIndexLine(index, "Title: ", title, titleWhere + " (title)");
  });
  faults.Try([&] {
    author = EncodeTitle(*entry["author"].value<std::string>(), authorWhere, TextColumn(*entry.get("author")));
    AppendIndexLine(index, "Author: ", author, authorWhere + " (author)");
  });
  if (title.size() > kMenuTitleChars)
    faults.notes.push_back(titleWhere + ": the title has " + std::to_string(title.size()) +
                           " characters, the section menu shows the first " + std::to_string(kMenuTitleChars));
  if (author.size() > kMenuAuthorChars)
    faults.notes.push_back(authorWhere + ": the author has " + std::to_string(author.size()) +
                           " characters, the section menu shows the first " + std::to_string(kMenuAuthorChars));
}

// The index and the article lines: for each article its title, its author
// and the numbers of its first and last records.
void BuildArticles(Sources& sources, const LayoutText& layout, bool ownLayout, Bytes& index, Bytes& lines) {
  long record = 0;
  std::vector<bool> reachable(static_cast<size_t>(sources.count) + 1, false);
  for (int n : ReachableArticles(layout))
    if (n >= 1 && n <= sources.count) reachable[static_cast<size_t>(n)] = true;
  for (const auto& numbered : sources.articles) {
    int64_t n = numbered.first;
    const toml::table* entry = numbered.second;
    std::string where = sources.manifestName + ":" + std::to_string(entry->source().begin.line);
    if (ownLayout && !reachable[static_cast<size_t>(n)])
      sources.faults.notes.push_back(where + ": article " + std::to_string(n) +
                                     " is in no menu line or section: nobody can reach it");
    auto file = (*entry)["file"].value<std::string>();
    if (!(*entry)["title"].value<std::string>() || !(*entry)["author"].value<std::string>() || !file) {
      sources.faults.errors.push_back(where + ": an article needs title, author and file");
      continue;
    }
    AppendTitleAndAuthor(sources, *entry, index);
    long first = record;
    sources.faults.Try([&] { AppendArticleRecords(sources, *entry, *file, lines, record); });
    if (record == first) record++, lines.resize(lines.size() + kRecord);  // keeps the next articles' numbers
    AppendIndexNumber(index, first);
    AppendIndexNumber(index, record - 1);
  }
}

void AddPicture(Sources& sources, IssueFiles& issue) {
  auto picture = sources.issue ? (*sources.issue)["picture"].value<std::string>() : std::nullopt;
  if (!picture) {
    sources.faults.errors.push_back(sources.manifestName + ": [issue] needs picture = \"...\"");
    return;
  }
  sources.faults.Try([&] {
    Bytes palette, indices;
    PictureFromPng(SourcePath(sources.folder, *picture, sources.manifestName + " (picture)"), palette, indices);
    issue.files.push_back({kPictureFileName, PictureFile(palette, indices)});
  });
}

// The three songs, each one the player loads.
void AddSongs(Sources& sources, IssueFiles& issue) {
  const std::string& file = sources.manifestName;
  const toml::array* songs = sources.issue ? (*sources.issue)["songs"].as_array() : nullptr;
  if (!songs || songs->size() != kSongCount) {
    sources.faults.errors.push_back(file + ": [issue] needs songs = [three module files]");
    return;
  }
  for (int s = 0; s < kSongCount; s++) {
    auto song = (*songs)[static_cast<size_t>(s)].value<std::string>();
    if (!song) {
      sources.faults.errors.push_back(At(file, *songs->get(static_cast<size_t>(s))) + ": song " +
                                      std::to_string(s + 1) + " is not a file name");
      continue;
    }
    sources.faults.Try([&] {
      fs::path songPath = SourcePath(sources.folder, *song, file + " (song " + std::to_string(s + 1) + ")");
      Bytes bytes = ReadLimited(songPath, kSongLimit);
      ModuleFacts facts = ProbeModule(bytes);
      if (!facts.loaded) throw InputError(songPath.string() + ": " + facts.refusal);
      issue.files.push_back({kSongFileNames[s], bytes});
    });
  }
}

// The layout file and the index as built, read back with the reader's own
// parsers before anything is written: what the reader would refuse is an
// error of the build (qmpack's limits and the reader's are then apart).
void ReadBack(const IssueFiles& issue, Faults& faults) {
  std::vector<std::string> problems;
  LayoutText layout = BuiltInLayoutText();
  const Bytes* index = nullptr;
  for (const auto& [name, bytes] : issue.files) {
    if (name == kLayoutFileName) ParseLayout(bytes, layout, problems);
    if (name == kIndexFileName) index = &bytes;
  }
  if (index && problems.empty()) {
    size_t entries = ParseIndex(*index, problems, layout.articleCount).size();
    if (entries != static_cast<size_t>(layout.articleCount))
      problems.push_back(std::string(kIndexFileName) + ": " + std::to_string(entries) + " entries, the layout counts " +
                         std::to_string(layout.articleCount));
  }
  for (const std::string& problem : problems)
    faults.errors.push_back("qmpack built a file the reader refuses: " + problem);
}

}  // namespace

IssueFiles BuildIssue(const fs::path& src) {
  Sources sources;
  sources.folder = src;
  ReadManifest(sources);
  NumberArticles(sources);
  bool ownLayout = false;
  LayoutText layout = ManifestLayout(sources, ownLayout);
  Bytes index, lines;
  BuildArticles(sources, layout, ownLayout, index, lines);
  IssueFiles issue;
  issue.files.push_back({kIndexFileName, index});
  AddPicture(sources, issue);
  issue.files.push_back({kLinesFileName, lines});
  AddSongs(sources, issue);
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) issue.files.push_back({driver.fileName, driver.bytes});
  if (ownLayout) issue.files.push_back({kLayoutFileName, LayoutFile(layout)});
  std::string editionFile = EditionFileText(ManifestNames(sources.issue, sources.manifestName, sources.faults.errors));
  if (!editionFile.empty()) issue.files.push_back({kEditionFileName, Bytes(editionFile.begin(), editionFile.end())});
  if (sources.faults.errors.empty()) ReadBack(issue, sources.faults);
  issue.notes = sources.faults.notes;
  issue.articleCount = sources.count;
  if (!sources.faults.errors.empty()) throw BuildErrors(sources.faults.errors, sources.faults.notes);
  return issue;
}

std::string BuildSummary(const IssueFiles& issue) {
  size_t lines = 0;
  Bytes picture;
  for (const auto& [name, bytes] : issue.files) {
    if (name == kLinesFileName) lines = bytes.size() / kRecord;
    if (name == kPictureFileName) picture = bytes;
  }
  std::string summary = std::to_string(issue.articleCount) + " articles, " + std::to_string(lines) + " lines";
  if (picture.size() == kPictureFileBytes) {
    uint32_t counter = kPictureScrambleStart;
    ScramblePictureBytes(counter, picture.data(), picture.size());
    bool used[256] = {};
    for (size_t i = kPicturePaletteBytes; i < picture.size(); i++) used[picture[i]] = true;
    summary += ", " + std::to_string(std::count(used, used + 256, true)) + " colours, lowest contrast " +
               ContrastFigure(LowestTextContrast(picture));
  }
  return summary;
}

}  // namespace qmpack
