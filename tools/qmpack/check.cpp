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
#include "tools/qmpack/messages.h"

namespace qmpack {

namespace {

// fromSources: the issue was just built from its sources, whose lines
// (and style, findings) the build named; style: the house style of the
// built issue's own lines is asked for.
int CheckBuiltIssue(const fs::path& issuePath, std::ostream& report, bool fromSources, bool style,
                    std::vector<std::string> findings);

// The house style of the articles built from sources, each finding named by
// the article's file and line.
std::vector<std::string> SourceStyle(const IssueFiles& issue) {
  const Bytes* lines = nullptr;
  for (const auto& file : issue.files)
    if (file.first == kLinesFileName) lines = &file.second;
  std::vector<ArticleText> texts;
  // Runs on across the articles without restarting: the places are taken to be in the order their
  // records have in the lines file.
  long record = 0;
  for (const IssueFiles::Places& places : issue.places) {
    ArticleText text{places.file, places.lines, {}};
    for (size_t i = 0; i < places.lines.size(); i++) text.lines.push_back(DecodeLine(RecordText(*lines, record++)));
    // An article without source lines still takes one record, so it is skipped here. Otherwise
    // each later article would be paired with the text of the record before its own.
    if (places.lines.empty()) record++;
    texts.push_back(std::move(text));
  }
  std::vector<std::string> findings;
  CheckArticleTexts(texts, findings);
  return findings;
}

// A source folder is built in memory into a private folder and checked
// there; the build's errors and notes come first, with their lines.
int CheckSources(const fs::path& src, std::ostream& report, bool style) {
  IssueFiles issue;
  try {
    issue = BuildIssue(src);
  } catch (const BuildErrors& e) {
    for (const std::string& note : e.notes) report << "warning: " << note << "\n";
    for (const std::string& error : e.errors) report << "problem: " << error << "\n";
    report << e.errors.size() << " problem(s)\n";
    // A failed build ends the check here, its error count as the result. Nothing has been written
    // to disk yet.
    return static_cast<int>(e.errors.size());
  } catch (const InputError& e) {
    report << "problem: " << e.what() << "\n1 problem(s)\n";
    return 1;
  }
  for (const std::string& note : issue.notes) report << "warning: " << note << "\n";
  fs::path scratch = NewScratchFolder("qmpack-check");
  if (scratch.empty()) throw InputError("cannot make a folder to check the sources in");
  // Deletes the scratch folder when the function is left, also when WriteIssue or the check
  // throws. The error_code overload keeps a failed removal from throwing out of the destructor.
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove{scratch};
  fs::path built = scratch / "issue";
  WriteIssue(issue, built);
  // Style is passed as false because the findings are already made from the sources, named by
  // article file and line. With true, CheckLines would add the same faults again under the lines
  // file's name. The result is worked out before the scratch folder goes.
  return CheckBuiltIssue(built, report, true, false, style ? SourceStyle(issue) : std::vector<std::string>{});
}

}  // namespace

// Returns the number of problems plus style findings, so 0 means the issue passed; warnings are
// printed but not counted.
int CheckIssue(const fs::path& issuePath, std::ostream& report, bool style) {
  std::error_code error;
  // A folder counts as sources only while it has a manifest and no index. One holding both is
  // checked as a built issue, and its manifest is not looked at.
  if (fs::exists(issuePath / "manifest.toml", error) && !fs::exists(issuePath / kIndexFileName, error))
    return CheckSources(issuePath, report, style);
  return CheckBuiltIssue(issuePath, report, false, style, {});
}

namespace {

// What a check of the data files gathers: the problems and warnings, what
// was read, the figures of the report.
struct IssueCheck {
  fs::path issue;
  bool style = false;  // the built issue's lines are held to the house style
  std::vector<std::string> problems, warnings, findings;
  // Starts as the built-in layout, so articleCount is usable by the later checks even when the
  // issue brings no layout file.
  LayoutText layout = BuiltInLayoutText();
  bool ownLayout = false;
  Bytes index, lines;
  // Tells a lines file that could not be read from one that is merely empty; both leave records at
  // 0.
  bool haveLines = false;
  std::vector<IndexEntry> entries;
  // records counts the whole records in the lines file, totalLines the lines the index entries
  // claim. The two differ when records belong to no entry or to several.
  long records = 0, totalLines = 0, longest = 0;
  int longestArticle = 0;
  // Stays 0 unless CheckPicture gets a picture file of the right size to measure.
  double lowestContrast = 0;
  std::vector<ModuleFacts> songs;

  // Reads a data file up to the most it may hold; false (and a problem) when
  // it is missing or cannot be read.
  bool Read(const char* name, Bytes& bytes, Limit limit) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone is not called
    // missing here; it goes on to ReadLimited.
    if (!fs::exists(fs::symlink_status(issue / name, error))) {
      problems.push_back(std::string(name) + ": missing");
      return false;
    }
    try {
      bytes = ReadLimited(issue / name, limit);
    } catch (const InputError& e) {
      // Named as every other problem: by the file's name in the issue.
      std::string message = e.what(), path = (issue / name).string();
      // rfind with position 0 is a prefix test: only a path at the very start is replaced by the
      // bare name, and the rest of the message is kept.
      if (message.rfind(path, 0) == 0) message = name + message.substr(path.size());
      problems.push_back(message);
      return false;
    }
    return true;
  }
};

// The layout has to come before the index, because ParseIndex is given the layout's articleCount.
void CheckLayoutAndIndex(IssueCheck& c) {
  std::error_code error;
  Bytes bytes;
  // The layout file is optional, so its existence is tested before Read, which would report an
  // absent file as a problem.
  if (fs::exists(fs::symlink_status(c.issue / kLayoutFileName, error)) &&
      c.Read(kLayoutFileName, bytes, kLayoutLimit)) {
    c.ownLayout = true;
    // After a failed parse the whole built-in layout is put back, so that later checks don't work
    // on a half-filled one. The parse problems stay in the list.
    if (!ParseLayout(bytes, c.layout, c.problems)) c.layout = BuiltInLayoutText();
    // The closing screen is text mode: a byte below 32 there shows as a sign.
    for (size_t i = 0; i < c.layout.closing.size(); i++)
      for (uint8_t b : c.layout.closing[i])
        if (b < 0x20) {
          c.warnings.push_back(std::string(kLayoutFileName) + ": closing line " + std::to_string(i + 1) + " " +
                               QuoteBytes(std::string(c.layout.closing[i].begin(), c.layout.closing[i].end())) +
                               " holds a byte below 32, which the closing screen (text mode) shows as a sign");
          // One warning a line is enough, so the first low byte ends the search in this line.
          break;
        }
  }
  if (c.Read(kIndexFileName, c.index, kIndexLimit)) {
    c.entries = ParseIndex(c.index, c.problems, c.layout.articleCount);
    CheckOverlaps(c.entries, c.problems);
  }
}

// What the section menus cut, and who nobody can reach (a build from the
// sources has said so with the manifest's lines).
void WarnOfWhatTheMenusMiss(IssueCheck& c) {
  for (size_t i = 0; i < c.entries.size(); i++) {
    std::string where = std::string(kIndexFileName) + " entry " + std::to_string(i + 1) + " (line ";
    if (c.entries[i].title.size() > kMenuTitleChars)
      c.warnings.push_back(where + std::to_string(4 * i + 1) + "): the title has " +
                           std::to_string(c.entries[i].title.size()) +
                           " characters, the section menu shows the first " + std::to_string(kMenuTitleChars));
    if (c.entries[i].author.size() > kMenuAuthorChars)
      c.warnings.push_back(where + std::to_string(4 * i + 2) + "): the author has " +
                           std::to_string(c.entries[i].author.size()) +
                           " characters, the section menu shows the first " + std::to_string(kMenuAuthorChars));
  }
  int count = c.layout.articleCount;
  // One element more than there are articles, so that article numbers, which start at 1, index it
  // directly; element 0 stays unused.
  std::vector<bool> reachable(static_cast<size_t>(count) + 1, false);
  for (int n : ReachableArticles(c.layout))
    if (n >= 1 && n <= count) reachable[static_cast<size_t>(n)] = true;
  for (int n = 1; n <= count; n++)
    if (!reachable[static_cast<size_t>(n)])
      c.warnings.push_back(std::string(c.ownLayout ? kLayoutFileName : "the built-in layout") + ": article " +
                           std::to_string(n) + " is in no menu line or section: nobody can reach it");
}

// The article lines: whole records, each entry's lines inside them, the
// articles' texts as a reader meets them.
void CheckLines(IssueCheck& c) {
  c.haveLines = c.Read(kLinesFileName, c.lines, kLinesLimit);
  // With 80-byte records, a file of 165 bytes holds two whole ones and has 5 bytes over, at offset
  // 160.
  size_t over = c.lines.size() % kRecord;
  if (c.haveLines && over != 0)
    c.problems.push_back(std::string(kLinesFileName) + ": " + std::to_string(c.lines.size()) +
                         " bytes is not a whole number of 80-byte records (" + std::to_string(over) +
                         " bytes over at offset " + std::to_string(c.lines.size() - over) + ")");
  // The division drops a partial record at the end, so RecordText is later asked only for whole
  // ones.
  c.records = static_cast<long>(c.lines.size() / kRecord);
  for (size_t i = 0; i < c.entries.size(); i++) {
    const IndexEntry& e = c.entries[i];
    std::string where = std::string(kIndexFileName) + " entry " + std::to_string(i + 1);
    if (e.firstLine > e.endLine)
      c.problems.push_back(where + ": first line " + std::to_string(e.firstLine) + " is after end line " +
                           std::to_string(e.endLine));
    // Record numbers start at 0 and endLine is included, so an endLine equal to records is already
    // outside. Without a lines file records is 0 and each entry would be reported on top of the
    // unreadable file, hence the haveLines test.
    if (c.haveLines && (e.firstLine < 0 || e.endLine >= c.records))
      c.problems.push_back(where + ": lines " + std::to_string(e.firstLine) + " to " + std::to_string(e.endLine) +
                           " are not inside quillmar.dt2 (" + std::to_string(c.records) + " records)");
    long length = e.endLine - e.firstLine + 1;
    c.totalLines += std::max(0L, length);
    // The strict comparison keeps the first of equally long articles. If no entry has a line,
    // longestArticle stays 0 and Report leaves its line out.
    if (length > c.longest) {
      c.longest = length;
      c.longestArticle = static_cast<int>(i + 1);
    }
  }
  if (!c.haveLines || !c.style) return;
  // The lines file's records are its lines.
  std::vector<ArticleText> texts;
  for (const IndexEntry& e : c.entries) {
    ArticleText text{kLinesFileName, {}, {}};
    // Entries reported above as reversed or out of range are still in the list, so the loop is
    // held to records that exist. A reversed entry yields an empty text.
    for (long r = std::max(0L, e.firstLine); r <= e.endLine && r < c.records; r++) {
      // Records count from 0 but lines in messages from 1.
      text.numbers.push_back(r + 1);
      text.lines.push_back(DecodeLine(RecordText(c.lines, r)));
    }
    texts.push_back(std::move(text));
  }
  CheckArticleTexts(texts, c.findings);
}

void CheckPicture(IssueCheck& c) {
  Bytes picture;
  if (!c.Read(kPictureFileName, picture, kPictureFileLimit)) return;
  // The size must be right before going on: the palette loop and LowestTextContrast index the
  // bytes without checking bounds.
  if (picture.size() != kPictureFileBytes) {
    c.problems.push_back(std::string(kPictureFileName) + ": " + std::to_string(picture.size()) +
                         " bytes, a picture file has 307,968");
    return;
  }
  uint32_t counter = kPictureScrambleStart;
  // Unscrambles in place: this is the same call, from the same starting counter, with which
  // PictureFile scrambles.
  ScramblePictureBytes(counter, picture.data(), picture.size());
  for (uint32_t i = 0; i < kPicturePaletteBytes; i++)
    if (picture[i] > 63)
      c.problems.push_back(std::string(kPictureFileName) + " offset " + std::to_string(i) + ": palette component " +
                           std::to_string(picture[i]) + " is above 63");
  c.lowestContrast = LowestTextContrast(picture);
}

void CheckSongsAndDrivers(IssueCheck& c) {
  for (int s = 0; s < kSongCount; s++) {
    Bytes bytes;
    if (!c.Read(kSongFileNames[s], bytes, kSongLimit)) continue;
    ModuleFacts facts = ProbeModule(bytes);
    if (!facts.loaded) c.problems.push_back(std::string(kSongFileNames[s]) + ": " + facts.refusal);
    // A song the player refuses is kept too, with whatever facts the probe gave.
    c.songs.push_back(facts);
  }
  // The built drivers serve only as the list of file names to expect; what is parsed is the
  // issue's own file, and its bytes are not compared with the built ones.
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) {
    Bytes bytes;
    if (!c.Read(driver.fileName.c_str(), bytes, kDriverLimit)) continue;
    SoundCardInfo info;
    uint16_t code = ParseSoundDriverFile(bytes, info);
    if (code != 0)
      c.problems.push_back(driver.fileName + ": not a valid sound driver file (loader code " + std::to_string(code) +
                           ")");
  }
}

void Report(const IssueCheck& c, std::ostream& report) {
  for (const std::string& w : c.warnings) report << "warning: " << w << "\n";
  for (const std::string& p : c.problems) report << "problem: " << p << "\n";
  for (const std::string& f : c.findings) report << "style: " << f << "\n";
  report << "articles: " << c.entries.size() << "\n";
  report << "layout: " << (c.ownLayout ? "the issue's own (quillmar.dt6)" : "issue 1's, built in") << ", "
         << c.layout.lines.size() << " menu lines\n";
  report << "lines: " << c.totalLines << " (" << c.records << " records)\n";
  if (c.longestArticle)
    report << "longest article: " << c.longestArticle << " "
           << QuoteText(DecodePlain(c.entries[static_cast<size_t>(c.longestArticle - 1)].title)) << ", " << c.longest
           << " lines\n";
  report << "lowest contrast of white text (rows 6 to 24): " << ContrastFigure(c.lowestContrast) << "\n";
  for (size_t s = 0; s < c.songs.size(); s++)
    report << "song " << s + 1 << ": " << std::fixed << std::setprecision(1) << c.songs[s].seconds << " s, "
           << c.songs[s].channels << " channels\n";
  if (!c.problems.empty()) report << c.problems.size() << " problem(s)\n";
  if (!c.findings.empty()) report << c.findings.size() << " finding(s) of the house style\n";
  // Warnings don't stand in the way of "ok".
  if (c.problems.empty() && c.findings.empty()) report << "ok\n";
}

int CheckBuiltIssue(const fs::path& issuePath, std::ostream& report, bool fromSources, bool style,
                    std::vector<std::string> findings) {
  IssueCheck c;
  c.issue = issuePath;
  c.style = style;
  c.findings = std::move(findings);
  // The order matters: the later steps use the layout and entries gathered here, and Report must
  // come last to print the complete lists.
  CheckLayoutAndIndex(c);
  if (!fromSources) WarnOfWhatTheMenusMiss(c);
  CheckLines(c);
  int count = c.layout.articleCount;
  // Skipped when no index bytes were read, as a missing index already has its problem from Read.
  if (!c.index.empty() && c.entries.size() != static_cast<size_t>(count))
    c.problems.push_back(std::string(kIndexFileName) + ": " + std::to_string(c.entries.size()) +
                         " entries, the issue has " + std::to_string(count));
  CheckPicture(c);
  CheckSongsAndDrivers(c);
  Report(c, report);
  return static_cast<int>(c.problems.size() + c.findings.size());
}

}  // namespace

}  // namespace qmpack
