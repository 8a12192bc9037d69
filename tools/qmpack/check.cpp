// qmpack check: an issue's data files (or its sources, built first) against
// their formats and what the reader shows of them.
#include <algorithm>
#include <iomanip>

#include "program/content/issue_files.h"
#include "program/graphics/picture_file.h"
#include "backends/common/sound_driver_file.h"
#include "tools/qmpack/content_checks.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/layout.h"

namespace qmpack {

namespace {

int CheckBuiltIssue(const fs::path& issuePath, std::ostream& report, bool fromSources);

// A source folder is built in memory into a private folder and checked
// there; the build's errors and notes come first, with their lines.
int CheckSources(const fs::path& src, std::ostream& report) {
  IssueFiles issue;
  try {
    issue = BuildIssue(src);
  } catch (const BuildErrors& e) {
    for (const std::string& note : e.notes) report << "warning: " << note << "\n";
    for (const std::string& error : e.errors) report << "problem: " << error << "\n";
    report << e.errors.size() << " problem(s)\n";
    return static_cast<int>(e.errors.size());
  } catch (const InputError& e) {
    report << "problem: " << e.what() << "\n1 problem(s)\n";
    return 1;
  }
  for (const std::string& note : issue.notes) report << "warning: " << note << "\n";
  fs::path scratch = NewScratchFolder("qmpack-check");
  if (scratch.empty()) throw InputError("cannot make a folder to check the sources in");
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove{scratch};
  fs::path built = scratch / "issue";
  WriteIssue(issue, built);
  return CheckBuiltIssue(built, report, true);
}

}  // namespace

int CheckIssue(const fs::path& issuePath, std::ostream& report) {
  std::error_code error;
  if (fs::exists(issuePath / "manifest.toml", error) && !fs::exists(issuePath / kIndexFileName, error))
    return CheckSources(issuePath, report);
  return CheckBuiltIssue(issuePath, report, false);
}

namespace {

int CheckBuiltIssue(const fs::path& issuePath, std::ostream& report, bool fromSources) {
  std::vector<std::string> problems, warnings;
  // Each data file is read up to the most it may hold.
  auto read = [&](const char* name, Bytes& bytes, Limit limit) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(issuePath / name, error))) {
      problems.push_back(std::string(name) + ": missing");
      return false;
    }
    try {
      bytes = ReadLimited(issuePath / name, limit);
    } catch (const InputError& e) {
      // Named as every other problem: by the file's name in the issue.
      std::string message = e.what(), path = (issuePath / name).string();
      if (message.rfind(path, 0) == 0) message = name + message.substr(path.size());
      problems.push_back(message);
      return false;
    }
    return true;
  };

  LayoutText layout = BuiltInLayoutText();
  bool ownLayout = false;
  {
    std::error_code error;
    Bytes bytes;
    if (fs::exists(fs::symlink_status(issuePath / kLayoutFileName, error)) &&
        read(kLayoutFileName, bytes, kLayoutLimit)) {
      ownLayout = true;
      if (!ParseLayout(bytes, layout, problems)) layout = BuiltInLayoutText();
    }
  }
  int count = layout.articleCount;
  Bytes index, lines, picture;
  std::vector<IndexEntry> entries;
  if (read(kIndexFileName, index, kIndexLimit)) {
    entries = ParseIndex(index, problems, count);
    CheckOverlaps(entries, problems);
  }
  // What the section menus cut, and who nobody can reach (the sources'
  // build has said so with the manifest's lines).
  if (!fromSources) {
    for (size_t i = 0; i < entries.size(); i++) {
      std::string where = std::string(kIndexFileName) + " entry " + std::to_string(i + 1) + " (line ";
      if (entries[i].title.size() > kMenuTitleChars)
        warnings.push_back(where + std::to_string(4 * i + 1) + "): the title has " +
                           std::to_string(entries[i].title.size()) + " characters, the section menu shows the first " +
                           std::to_string(kMenuTitleChars));
      if (entries[i].author.size() > kMenuAuthorChars)
        warnings.push_back(where + std::to_string(4 * i + 2) + "): the author has " +
                           std::to_string(entries[i].author.size()) + " characters, the section menu shows the first " +
                           std::to_string(kMenuAuthorChars));
    }
    std::vector<bool> reachable(static_cast<size_t>(count) + 1, false);
    for (int n : ReachableArticles(layout))
      if (n >= 1 && n <= count) reachable[static_cast<size_t>(n)] = true;
    for (int n = 1; n <= count; n++)
      if (!reachable[static_cast<size_t>(n)])
        warnings.push_back(std::string(ownLayout ? kLayoutFileName : "the built-in layout") + ": article " +
                           std::to_string(n) + " is in no menu line or section: nobody can reach it");
  }
  bool haveLines = read(kLinesFileName, lines, kLinesLimit);
  if (haveLines && lines.size() % kRecord != 0)
    problems.push_back(std::string(kLinesFileName) + ": " + std::to_string(lines.size()) +
                       " bytes is not a whole number of 80-byte records (" + std::to_string(lines.size() % kRecord) +
                       " bytes over at offset " + std::to_string(lines.size() - lines.size() % kRecord) + ")");
  long records = static_cast<long>(lines.size() / kRecord);
  long totalLines = 0, longest = 0;
  int longestArticle = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    const IndexEntry& e = entries[i];
    std::string where = std::string(kIndexFileName) + " entry " + std::to_string(i + 1);
    if (e.firstLine > e.endLine)
      problems.push_back(where + ": first line " + std::to_string(e.firstLine) + " is after end line " +
                         std::to_string(e.endLine));
    if (haveLines && (e.firstLine < 0 || e.endLine >= records))
      problems.push_back(where + ": lines " + std::to_string(e.firstLine) + " to " + std::to_string(e.endLine) +
                         " are not inside quillmar.dt2 (" + std::to_string(records) + " records)");
    long length = e.endLine - e.firstLine + 1;
    totalLines += std::max(0L, length);
    if (length > longest) {
      longest = length;
      longestArticle = static_cast<int>(i + 1);
    }
  }
  if (haveLines) {
    std::vector<ArticleText> texts;
    for (size_t i = 0; i < entries.size(); i++) {
      const IndexEntry& e = entries[i];
      ArticleText text{static_cast<int>(i + 1), DecodePlain(e.title), {}};
      for (long r = std::max(0L, e.firstLine); r <= e.endLine && r < records; r++) {
        CountedString s{};
        s.length = kLineWidth;
        std::copy(lines.begin() + r * static_cast<long>(kRecord), lines.begin() + (r + 1) * static_cast<long>(kRecord),
                  s.chars);
        ScrambleString(s);
        text.lines.push_back(DecodeLine(Bytes(s.chars, s.chars + kRecord)));
      }
      texts.push_back(std::move(text));
    }
    CheckArticleTexts(texts, problems);
  }
  if (!index.empty() && entries.size() != static_cast<size_t>(count))
    problems.push_back(std::string(kIndexFileName) + ": " + std::to_string(entries.size()) +
                       " entries, the issue has " + std::to_string(count));

  double lowestContrast = 0;
  if (read(kPictureFileName, picture, kPictureFileLimit)) {
    if (picture.size() != kPictureFileBytes) {
      problems.push_back(std::string(kPictureFileName) + ": " + std::to_string(picture.size()) +
                         " bytes, a picture file has 307,968");
    } else {
      uint32_t counter = kPictureScrambleStart;
      ScramblePictureBytes(counter, picture.data(), picture.size());
      for (uint32_t i = 0; i < kPicturePaletteBytes; i++)
        if (picture[i] > 63)
          problems.push_back(std::string(kPictureFileName) + " offset " + std::to_string(i) + ": palette component " +
                             std::to_string(picture[i]) + " is above 63");
      lowestContrast = LowestTextContrast(picture);
    }
  }

  std::vector<ModuleFacts> songs;
  for (int s = 0; s < kSongCount; s++) {
    Bytes bytes;
    if (!read(kSongFileNames[s], bytes, kSongLimit)) continue;
    ModuleFacts facts = ProbeModule(bytes);
    if (!facts.loaded) problems.push_back(std::string(kSongFileNames[s]) + ": " + facts.refusal);
    songs.push_back(facts);
  }
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) {
    Bytes bytes;
    if (!read(driver.fileName.c_str(), bytes, kDriverLimit)) continue;
    SoundCardInfo info;
    uint16_t code = ParseSoundDriverFile(bytes, info);
    if (code != 0)
      problems.push_back(driver.fileName + ": not a valid sound driver file (loader code " + std::to_string(code) +
                         ")");
  }

  for (const std::string& w : warnings) report << "warning: " << w << "\n";
  for (const std::string& p : problems) report << "problem: " << p << "\n";
  report << "articles: " << entries.size() << "\n";
  report << "layout: " << (ownLayout ? "the issue's own (quillmar.dt6)" : "issue 1's, built in") << ", "
         << layout.lines.size() << " menu lines\n";
  report << "lines: " << totalLines << " (" << records << " records)\n";
  if (longestArticle)
    report << "longest article: " << longestArticle << " \""
           << DecodePlain(entries[static_cast<size_t>(longestArticle - 1)].title) << "\", " << longest << " lines\n";
  report << "lowest contrast of white text (rows 6 to 24): " << ContrastFigure(lowestContrast) << "\n";
  for (size_t s = 0; s < songs.size(); s++)
    report << "song " << s + 1 << ": " << std::fixed << std::setprecision(1) << songs[s].seconds << " s, "
           << songs[s].channels << " channels\n";
  report << (problems.empty() ? "ok\n" : std::to_string(problems.size()) + " problem(s)\n");
  return static_cast<int>(problems.size());
}

}  // namespace

}  // namespace qmpack
