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
#include "tools/qmpack/messages.h"

namespace qmpack {

namespace {

// One line of an article as a record: padded to 80 bytes and scrambled; a
// longer line is an error and cut.
void AppendRecord(Bytes line, const std::string& where, Bytes& lines, Faults& faults, bool& hinted) {
  // A line of 83 bytes is reported with its length and its font codes, then cut to 80, so that the
  // build goes on and the lines after it are checked as well.
  if (line.size() > kRecord) {
    long codes = std::count_if(line.begin(), line.end(), [](uint8_t b) { return b >= 1 && b <= 7; });
    std::string message = where + ": the line holds " + std::to_string(line.size()) + " bytes";
    if (codes > 0) message += " with its " + std::to_string(codes) + (codes == 1 ? " font code" : " font codes");
    message += ", a record holds 80";
    if (codes > 0) message += " (font codes take no cells on screen but do take bytes)";
    // hinted lives as long as the article's loop, so the advice stands in the first message only.
    if (!hinted) message += "; wrap = true joins and wraps the lines of each paragraph";
    hinted = true;
    faults.errors.push_back(message);
    line.resize(kRecord);
  }
  CountedString s{};
  s.length = static_cast<uint8_t>(line.size());
  std::copy(line.begin(), line.end(), s.chars);
  // The record holds the 80 characters without the length byte, so a short line must be filled up
  // before it is scrambled.
  PadToWidth(s, kLineWidth);
  ScrambleString(s);
  lines.insert(lines.end(), s.chars, s.chars + kRecord);
}

// An article's text as records from record on (record counts on past
// them); where each starts in its file goes into places.
void AppendArticleRecords(Sources& sources, SourceArticle& article, Bytes& lines, long& record,
                          IssueFiles::Places& places) {
  ArticleRecords text = ReadArticleText(sources, article);
  const std::string fileName = (sources.folder / article.file).string();
  // No records and refused set means the reading has already put its error on the list; throwing
  // here would name the same article twice.
  if (text.records.empty() && !text.refused) throw InputError(fileName + ": an article needs at least one line");
  // Starts as true for an article that is wrapped already, where the advice to set wrap would be
  // of no use.
  bool hinted = article.wrap;
  for (size_t i = 0; i < text.records.size(); i++) {
    AppendRecord(text.records[i], Place(fileName, text.lines[i]), lines, sources.faults, hinted);
    // One source line for each record, in step with the bytes added to lines, so that a record can
    // be traced back to its place in the file.
    places.lines.push_back(text.lines[i]);
    record++;
  }
  // record is the next free number, so record - 1 is the last one used: 32,768 lines are numbered
  // 0 to 32767 and pass, one more throws.
  if (record - 1 > 32767) throw InputError(fileName + ": the issue holds more than 32,768 lines");
}

// An article's title and author lines of the index, with a note where the
// section menu cuts them.
void AppendTitleAndAuthor(Sources& sources, const SourceArticle& article, Bytes& index) {
  // Title and author stand in the article's own front matter or in the manifest, and their line
  // numbers count in that file.
  const std::string file = article.frontMatter ? (sources.folder / article.file).string() : sources.manifestName;
  Faults& faults = sources.faults;
  Bytes title = EncodeSourceText(sources, file, article.title);
  Bytes author = EncodeSourceText(sources, file, article.author);
  std::string titleWhere = Place(file, article.title.line), authorWhere = Place(file, article.author.line);
  // Each line has its own Try, so a fault in the title does not hide one in the author.
  faults.Try([&] { AppendIndexLine(index, "Title: ", title, titleWhere + " (title)"); });
  faults.Try([&] { AppendIndexLine(index, "Author: ", author, authorWhere + " (author)"); });
  if (title.size() > kMenuTitleChars)
    faults.notes.push_back(titleWhere + ": the title has " + std::to_string(title.size()) +
                           " characters, the section menu shows the first " + std::to_string(kMenuTitleChars));
  if (author.size() > kMenuAuthorChars)
    faults.notes.push_back(authorWhere + ": the author has " + std::to_string(author.size()) +
                           " characters, the section menu shows the first " + std::to_string(kMenuAuthorChars));
}

// The index and the article lines: for each article its title, its author
// and the numbers of its first and last records.
void BuildArticles(Sources& sources, const LayoutText& layout, bool ownLayout, Bytes& index, Bytes& lines,
                   IssueFiles& issue) {
  // Runs on through the whole issue: if article 1 has ten lines it takes records 0 to 9, and
  // article 2 starts at 10.
  long record = 0;
  // Indexed by article number, so slot 0 is unused; numbers of the layout outside the issue are
  // passed over.
  std::vector<bool> reachable(static_cast<size_t>(sources.count) + 1, false);
  for (int n : ReachableArticles(layout))
    if (n >= 1 && n <= sources.count) reachable[static_cast<size_t>(n)] = true;
  for (auto& numbered : sources.articles) {
    const int n = numbered.first;
    SourceArticle& article = numbered.second;
    if (ownLayout && !reachable[static_cast<size_t>(n)])
      sources.faults.notes.push_back(article.place + ": article " + std::to_string(n) +
                                     " is in no menu line or section: nobody can reach it");
    if (!article.title.given || !article.author.given || article.file.empty()) {
      // A front matter file that could not be read has its error on the list already, so nothing
      // is added for it. In each of these cases the article gets no index lines, and the errors
      // keep the issue from being returned.
      if (article.frontMatter && article.read)
        sources.faults.errors.push_back(Place(article.place, 1) + ": the front matter needs title and author");
      if (!article.frontMatter)
        sources.faults.errors.push_back(article.place + ": an article needs title, author and file");
      continue;
    }
    AppendTitleAndAuthor(sources, article, index);
    IssueFiles::Places places{(sources.folder / article.file).string(), article.title.text, {}};
    long first = record;
    sources.faults.Try([&] { AppendArticleRecords(sources, article, lines, record, places); });
    // An article that gave no record gets one of zeros. Without it, record - 1 would lie before
    // first and the next article would start at the same number.
    if (record == first) record++, lines.resize(lines.size() + kRecord);  // keeps the next articles' numbers
    AppendIndexNumber(index, first);
    AppendIndexNumber(index, record - 1);
    issue.places.push_back(std::move(places));
  }
}

// A file the manifest names in [issue] (node), read beneath the sources.
Bytes IssueFile(Sources& sources, const toml::node& node, const std::string& what, const Limit& limit, fs::path& path) {
  // where is the place in the manifest that named the file, for errors in the path or the reading;
  // path goes back to the caller for errors in what the file holds.
  std::string where = At(sources.manifestName, node);
  std::string relative = SourcePath(node.value_or(std::string()), where);
  path = sources.folder / relative;
  return sources.files->Read(relative, limit, where, what);
}

void AddPicture(Sources& sources, IssueFiles& issue) {
  const toml::node* picture = sources.issue ? sources.issue->get("picture") : nullptr;
  // A missing [issue] table, a missing key and a value that is not a text all end in this one
  // message.
  if (!picture || !picture->is_string()) {
    sources.faults.errors.push_back(sources.manifestName + ": [issue] needs picture = \"...\"");
    return;
  }
  sources.faults.Try([&] {
    fs::path path;
    // The call fills path as well, which PictureFromPngBytes then takes for its messages.
    Bytes png = IssueFile(sources, *picture, "the picture", kPictureLimit, path), palette, indices;
    PictureFromPngBytes(png, path.string(), palette, indices);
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
  // A song that fails does not stop the loop, so the faults of all three come out in one run. The
  // position in the list decides which of the issue's song files it becomes.
  for (int s = 0; s < kSongCount; s++) {
    const toml::node& song = *songs->get(static_cast<size_t>(s));
    if (!song.is_string()) {
      sources.faults.errors.push_back(At(file, song) + ": song " + std::to_string(s + 1) + " is not a file name");
      continue;
    }
    sources.faults.Try([&] {
      fs::path path;
      Bytes bytes = IssueFile(sources, song, "song " + std::to_string(s + 1), kSongLimit, path);
      // The module is tried at build time, so one that does not load stops the build with the
      // probe's own reason, and the bytes go into the issue unchanged.
      ModuleFacts facts = ProbeModule(bytes);
      if (!facts.loaded) throw InputError(path.string() + ": " + facts.refusal);
      issue.files.push_back({kSongFileNames[s], bytes});
    });
  }
}

// How the articles were given, for qmpack extract: their files' names in
// the order of their numbers when they are articles/*.txt.
Bytes SourcesFile(const Sources& sources) {
  std::string text = "# How this issue's sources were written, for qmpack extract; the reader does not read it.\n";
  // With [[article]] tables only the comment line is written, as there are no names from articles/
  // to record.
  if (!sources.frontMatter) return Bytes(text.begin(), text.end());
  text += "articles = [";
  // The comma hangs on the number: the articles run from 1 without a gap here, so only the first
  // goes without.
  for (const auto& [n, article] : sources.articles)
    text += std::string(n > 1 ? ", " : "") + "\"" + fs::path(article.file).filename().string() + "\"";
  text += "]\n";
  return Bytes(text.begin(), text.end());
}

// The layout file and the index as built, read back with the reader's own
// parsers before anything is written: what the reader would refuse is an
// error of the build (qmpack's limits and the reader's are then apart).
void ReadBack(const IssueFiles& issue, Faults& faults) {
  std::vector<std::string> problems;
  // Starts from the built-in layout, so an issue with no layout file of its own is held to the
  // built-in article count.
  LayoutText layout = BuiltInLayoutText();
  const Bytes* index = nullptr;
  for (const auto& [name, bytes] : issue.files) {
    if (name == kLayoutFileName) ParseLayout(bytes, layout, problems);
    // Only remembered here and parsed after the loop: BuildIssue puts the layout file behind the
    // index, and the index is checked against the article count of that layout.
    if (name == kIndexFileName) index = &bytes;
  }
  // After a problem in the layout its article count is no measure for the index, so the index is
  // left unparsed.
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

// Runs the steps in the order they need one another: the manifest, the articles' numbers, the
// layout, then the data files. Most faults are gathered in sources.faults while the work goes on,
// and only at the end do they decide between returning the issue and throwing BuildErrors with the
// whole list.
IssueFiles BuildIssue(const fs::path& src, bool strict) {
  Sources sources;
  sources.folder = src;
  sources.strict = strict;
  ReadManifest(sources);
  NumberArticles(sources);
  bool ownLayout = false;
  LayoutText layout = ManifestLayout(sources, ownLayout);
  Bytes index, lines;
  IssueFiles issue;
  BuildArticles(sources, layout, ownLayout, index, lines, issue);
  issue.files.push_back({kIndexFileName, index});
  AddPicture(sources, issue);
  issue.files.push_back({kLinesFileName, lines});
  AddSongs(sources, issue);
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) issue.files.push_back({driver.fileName, driver.bytes});
  // Written only when ownLayout is set.
  if (ownLayout) issue.files.push_back({kLayoutFileName, LayoutFile(layout)});
  std::string editionFile = EditionFileText(ManifestNames(sources.issue, sources.manifestName, sources.faults.errors));
  if (!editionFile.empty()) issue.files.push_back({kEditionFileName, Bytes(editionFile.begin(), editionFile.end())});
  issue.files.push_back({kSourcesFileName, SourcesFile(sources)});
  // Faults of the encoded texts are gathered per source file and join the list here, which must
  // come before the two tests of errors below.
  for (const auto& [file, texts] : sources.texts) texts.Report(sources.faults.errors, sources.faults.notes);
  // Only a build without errors is read back. After an error the index may lack an article, and
  // the reader's complaints would merely repeat that.
  if (sources.faults.errors.empty()) ReadBack(issue, sources.faults);
  issue.notes = sources.faults.notes;
  issue.articleCount = sources.count;
  // The notes go along with the errors, since issue, which holds them too, is not returned.
  if (!sources.faults.errors.empty()) throw BuildErrors(sources.faults.errors, sources.faults.notes);
  return issue;
}

std::string BuildSummary(const IssueFiles& issue) {
  size_t lines = 0;
  Bytes picture;
  for (const auto& [name, bytes] : issue.files) {
    if (name == kLinesFileName) lines = bytes.size() / kRecord;
    // A copy, so that the change below leaves the issue's own picture as it will be written.
    if (name == kPictureFileName) picture = bytes;
  }
  std::string summary = std::to_string(issue.articleCount) + " articles, " + std::to_string(lines) + " lines";
  // Without a picture of the full size the summary ends after the lines.
  if (picture.size() == kPictureFileBytes) {
    uint32_t counter = kPictureScrambleStart;
    // Run over the file's bytes from the starting counter, this gives back the plain palette and
    // indices that the count and the contrast below are taken from.
    ScramblePictureBytes(counter, picture.data(), picture.size());
    bool used[256] = {};
    // Starts after the palette, so a colour counts only when some pixel uses it, however often.
    for (size_t i = kPicturePaletteBytes; i < picture.size(); i++) used[picture[i]] = true;
    summary += ", " + std::to_string(std::count(used, used + 256, true)) + " colours, lowest contrast " +
               ContrastFigure(LowestTextContrast(picture));
  }
  return summary;
}

}  // namespace qmpack
