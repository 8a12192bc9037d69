// The source folder's files on Windows (source_files.h): each path's real
// place (links and junctions resolved) is checked to be inside the folder
// before the file is read by name.
#include <algorithm>

#include "tools/qmpack/source_files.h"

namespace qmpack {

void ResolveByComponents(bool) {}

SourceFolder::SourceFolder(const fs::path& folder) : path_(folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw InputError(folder.string() + ": cannot open the source folder (not a folder)");
  real_ = fs::canonical(folder, error).string();
}

SourceFolder::~SourceFolder() = default;

Bytes SourceFolder::Read(const std::string& relative, const Limit& limit, const std::string& where,
                         const std::string& what) const {
  fs::path path = path_ / relative;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error)))
    throw InputError(where + ": " + what + " " + path.string() + " is missing");
  InsideSources(path_, path, where);
  return ReadLimited(path, limit);
}

std::vector<std::string> SourceFolder::List(const std::string& relative, bool& exists, const std::string& where) const {
  std::vector<std::string> names;
  fs::path path = path_ / relative;
  NoteSourceFile(path);
  std::error_code error;
  exists = fs::is_directory(path, error);
  if (!exists) return names;
  InsideSources(path_, path, where);
  for (const auto& entry : fs::directory_iterator(path, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qmpack
