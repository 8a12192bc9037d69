// An issue's data files read back strictly, for extract, export and site.
#include "program/content/issue_files.h"
#include "program/graphics/picture_file.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/layout.h"

namespace qmpack {

namespace {

// The issue's layout file when it has one: read strictly.
bool ReadLayout(const fs::path& issuePath, LayoutText& layout) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(issuePath / kLayoutFileName, error))) {
    layout = BuiltInLayoutText();
    return false;
  }
  std::vector<std::string> problems;
  if (!ParseLayout(ReadLimited(issuePath / kLayoutFileName, kLayoutLimit), layout, problems))
    throw InputError(problems.front());
  return true;
}

}  // namespace

Bytes RecordText(const Bytes& lines, long r) {
  auto at = lines.begin() + r * static_cast<long>(kRecord);
  return Scrambled(Bytes(at, at + static_cast<long>(kRecord)));
}

IssueText ReadIssueText(const fs::path& issuePath) {
  std::error_code error;
  if (fs::exists(issuePath / "manifest.toml", error) && !fs::exists(issuePath / kIndexFileName, error))
    throw InputError(issuePath.string() + ": a source folder: build it first (qmpack build " + issuePath.string() +
                     " OUT), then give OUT");
  std::vector<std::string> problems;
  IssueText issue;
  issue.ownLayout = ReadLayout(issuePath, issue.layout);
  Bytes indexBytes = ReadLimited(issuePath / kIndexFileName, kIndexLimit);
  std::vector<IndexEntry> entries = ParseIndex(indexBytes, problems, issue.layout.articleCount);
  if (problems.empty()) CheckOverlaps(entries, problems);
  if (!problems.empty()) throw InputError(problems.front());
  Bytes lines = ReadLimited(issuePath / kLinesFileName, kLinesLimit);
  Bytes picture = ReadLimited(issuePath / kPictureFileName, kPictureFileLimit);
  if (picture.size() < kPictureFileBytes) throw InputError((issuePath / kPictureFileName).string() + ": too short");
  picture.resize(kPictureFileBytes);
  uint32_t counter = kPictureScrambleStart;
  ScramblePictureBytes(counter, picture.data(), picture.size());

  for (int n = 1; n <= issue.layout.articleCount; n++) {
    const IndexEntry& e = entries[static_cast<size_t>(n - 1)];
    IssueText::Article article{e.title, e.author, {}};
    for (long r = e.firstLine; r <= e.endLine; r++) {
      if (r < 0 || static_cast<size_t>(r + 1) * kRecord > lines.size())
        throw InputError(std::string(kLinesFileName) + ": article " + std::to_string(n) +
                         " reaches past the end of the file");
      article.lines.push_back(RecordText(lines, r));
    }
    issue.articles.push_back(std::move(article));
  }
  issue.palette.assign(picture.begin(), picture.begin() + kPicturePaletteBytes);
  issue.indices.assign(picture.begin() + kPicturePaletteBytes, picture.end());
  return issue;
}

}  // namespace qmpack
