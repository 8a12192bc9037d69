// The source files a build read or looked for (qmpack.h, NoteSourceFile),
// for `qmpack build --inputs FILE`.
#include <set>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

namespace {

std::vector<fs::path> noted;
std::set<fs::path> seen;

}  // namespace

void NoteSourceFile(const fs::path& path) {
  if (seen.insert(path).second) noted.push_back(path);
}

const std::vector<fs::path>& SourceFilesNoted() { return noted; }

void WriteSourceList(const fs::path& file) {
  std::string list;
  for (const fs::path& path : noted) list += path.string() + '\0';
  WriteFile(file, Bytes(list.begin(), list.end()));
}

}  // namespace qmpack
